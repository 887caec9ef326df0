// The engine's answer records (AnalyzeResult and its parts, CurvePoint) and their compact JSON
// form. Needs big_memory.h. The engine fills these records and writes them once; it never reads
// them back, and every record owns its ids (no reference into the input tree).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/big_memory.h"

namespace tovra {

// Mean time to failure of the top event, a tagged union of three cases.
struct Mttf {
  enum class Kind : unsigned char { Finite, Infinite, NotApplicable };

  Kind kind = Kind::NotApplicable;
  double value = 0.0;  // meaningful only for Finite

  static Mttf finite(double v) { return {Kind::Finite, v}; }
  static Mttf infinite() { return {Kind::Infinite, 0.0}; }
  static Mttf not_applicable() { return {Kind::NotApplicable, 0.0}; }

  bool operator==(const Mttf&) const = default;
};

// One importance value of one basic event.
struct ImportanceRow {
  std::string event;
  double value = 0.0;

  bool operator==(const ImportanceRow&) const = default;
};

// The failure probability of one basic event or gate.
struct NodeProb {
  std::string node_id;
  double prob = 0.0;

  bool operator==(const NodeProb&) const = default;
};

// Unreliability and failure density, one entry of each per requested time, in that order.
struct CurveValues {
  std::vector<double> unreliability;
  std::vector<double> density;
};

// A Monte Carlo estimate of the top probability with its standard error.
struct McEstimate {
  double probability = 0.0;
  double std_error = 0.0;
};

// One point of the unreliability curve.
struct CurvePoint {
  double t = 0.0;
  double unreliability = 0.0;
  std::optional<double> density;

  bool operator==(const CurvePoint&) const = default;
};

// One minimal cut sequence of a dynamic tree: events in failure order when `ordered`, else
// in ascending id order standing for every order.
struct CutSequence {
  std::vector<std::string> events;
  bool ordered = false;
  std::optional<double> probability;

  bool operator==(const CutSequence&) const = default;
};

// The probabilistic part of an analysis.
struct Quantitative {
  double top_probability = 0.0;
  std::optional<double> top_probability_std_error;  // set only for a Monte Carlo estimate
  std::vector<double> cut_set_probability;          // parallel to AnalyzeResult::min_cut_sets
  std::vector<ImportanceRow> birnbaum;
  std::vector<ImportanceRow> fussell_vesely;
  std::vector<ImportanceRow> raw;  // only events with a finite value
  std::vector<ImportanceRow> rrw;  // only events with a finite value
  Mttf mttf;

  bool operator==(const Quantitative&) const = default;
};

// The analysis of one tree. When a tree has more minimal path sets than are listed (more than
// 100000), `min_path_sets` is empty and `min_path_sets_counted` holds how many there are
// (18446744073709551615: that many or more); it is absent when the path sets are listed. Its
// JSON key is written as null then, so readers that do not know it are not disturbed.
struct AnalyzeResult {
  std::vector<std::vector<std::string>> min_cut_sets;
  std::vector<std::vector<std::string>> min_path_sets;
  std::optional<std::uint64_t> min_path_sets_counted;
  std::vector<ImportanceRow> structural_importance;
  std::optional<Quantitative> quantitative;  // absent when an event has neither prob nor rate
  std::vector<std::string> missing_prob_events;
  std::vector<NodeProb> node_probabilities;
  std::vector<CutSequence> min_cut_sequences;
  bool cut_sequences_approximate = false;

  bool operator==(const AnalyzeResult&) const = default;
};

// Sets of small numbers held flat: the members of every set in one list, each set one run of
// it. The k-th run is items[start[k]] up to items[start[k + 1] - 1] (so `start` has one more
// entry than there are sets); the listed order of the runs is `order` (the i-th set listed is
// run order[i]), or the order of the runs themselves when `order` is empty. Sorting a list of
// sets thus moves no member. The members of a long list (millions, for some path sets) are
// written once and in order: they take large-block memory, whose huge pages spare most of the
// page faults of writing them.
struct FlatSets {
  BigVector<std::uint32_t> items;
  std::vector<std::size_t> start{0};
  std::vector<std::uint32_t> order;

  std::size_t size() const { return start.size() - 1; }
  // The members of the i-th set in listed order.
  const std::uint32_t* begin(std::size_t i) const { return items.data() + start[run(i)]; }
  const std::uint32_t* end(std::size_t i) const { return items.data() + start[run(i) + 1]; }

 private:
  std::size_t run(std::size_t i) const { return order.empty() ? i : order[i]; }
};

// A list of sets of ids held as indices into one list of ids: each member is an index into
// `ids`. The static analysis lists its cut and path sets in this form, so a large list is
// written out without a text per member.
struct IndexedSets : FlatSets {
  std::vector<std::string> ids;

  // The same sets as lists of ids.
  std::vector<std::vector<std::string>> to_lists() const;
};

// Where a long answer is written: the writer appends to `text`, and where a set or a row ends
// it hands `text` to `drain` once it holds kDrainBytes or more; `drain` passes the text on and
// clears it. Without a drain the whole answer stays in `text`.
struct JsonOut {
  static constexpr std::size_t kDrainBytes = std::size_t{1} << 16;

  std::string& text;
  std::function<void(std::string&)> drain;

  void boundary() {
    if (drain && text.size() >= kDrainBytes) drain(text);
  }
};

// Compact JSON: keys in field order, every key written, absent values as null, numbers in the
// shortest form that reads back to the same double, non-finite numbers as null. None of these
// throws on odd ids: bytes that are not UTF-8 are written as U+FFFD.
std::string to_json(const AnalyzeResult& result);
// The same with the cut sets and path sets taken from indexed lists where given (instead of
// the record's min_cut_sets and min_path_sets).
std::string to_json(const AnalyzeResult& result, const IndexedSets* cut_sets,
                    const IndexedSets* path_sets);
std::string to_json(const std::vector<CurvePoint>& curve);
// The same written into `out` as they are produced (appended after what `text` holds).
void write_json(JsonOut& out, const AnalyzeResult& result, const IndexedSets* cut_sets,
                const IndexedSets* path_sets);
void write_json(JsonOut& out, const std::vector<CurvePoint>& curve);
std::string to_json(const Mttf& mttf);

// Building blocks for other records written in the same form (the process view).
void append_json_number(std::string& out, double value);
void append_json_string(std::string& out, std::string_view text);
void append_json(std::string& out, const Mttf& mttf);

}  // namespace tovra
