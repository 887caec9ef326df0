// ValidationError: the engine's one error record, raised by validation and by the limits
// met later in a computation, and its JSON form. Needs nothing. The engine writes these
// records and never reads them back.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tovra {

// Kinds in their declared order.
enum class ErrorKind : std::uint8_t {
  DuplicateId,
  TopNotGate,
  UnknownRef,
  EmptyGate,
  VoteKOutOfRange,
  InhibitArity,
  Cycle,
  ProbOutOfRange,
  TooDeep,
  TooManyCutSets,
  MissingTaskTime,
  TooManyStates,
  SpareArity,
  DormancyOutOfRange,
  SeqArity,
  FdepArity,
  SpareInputNotBasic,
};

// A tagged record. Which fields carry meaning depends on the kind:
//   id    - `id` of the id kinds, `at` of cycle, `from` of unknown_ref, `gate` of
//           spare_input_not_basic
//   ref   - `to` of unknown_ref, `input` of spare_input_not_basic
//   count - `count` of too_many_cut_sets / too_many_states, `limit` of too_deep; a count of
//           18446744073709551615 is saturated: that many or more
struct ValidationError {
  ErrorKind kind;
  std::string id;
  std::string ref;
  std::uint64_t count = 0;

  bool operator==(const ValidationError&) const = default;

  static ValidationError duplicate_id(std::string id) { return {ErrorKind::DuplicateId, std::move(id), {}, 0}; }
  static ValidationError top_not_gate() { return {ErrorKind::TopNotGate, {}, {}, 0}; }
  static ValidationError unknown_ref(std::string from, std::string to) {
    return {ErrorKind::UnknownRef, std::move(from), std::move(to), 0};
  }
  static ValidationError empty_gate(std::string id) { return {ErrorKind::EmptyGate, std::move(id), {}, 0}; }
  static ValidationError vote_k_out_of_range(std::string id) { return {ErrorKind::VoteKOutOfRange, std::move(id), {}, 0}; }
  static ValidationError inhibit_arity(std::string id) { return {ErrorKind::InhibitArity, std::move(id), {}, 0}; }
  static ValidationError cycle(std::string at) { return {ErrorKind::Cycle, std::move(at), {}, 0}; }
  static ValidationError prob_out_of_range(std::string id) { return {ErrorKind::ProbOutOfRange, std::move(id), {}, 0}; }
  static ValidationError too_deep(std::uint32_t limit) { return {ErrorKind::TooDeep, {}, {}, limit}; }
  static ValidationError too_many_cut_sets(std::uint64_t count) { return {ErrorKind::TooManyCutSets, {}, {}, count}; }
  static ValidationError missing_task_time() { return {ErrorKind::MissingTaskTime, {}, {}, 0}; }
  static ValidationError too_many_states(std::uint64_t count) { return {ErrorKind::TooManyStates, {}, {}, count}; }
  static ValidationError spare_arity(std::string id) { return {ErrorKind::SpareArity, std::move(id), {}, 0}; }
  static ValidationError dormancy_out_of_range(std::string id) { return {ErrorKind::DormancyOutOfRange, std::move(id), {}, 0}; }
  static ValidationError seq_arity(std::string id) { return {ErrorKind::SeqArity, std::move(id), {}, 0}; }
  static ValidationError fdep_arity(std::string id) { return {ErrorKind::FdepArity, std::move(id), {}, 0}; }
  static ValidationError spare_input_not_basic(std::string gate, std::string input) {
    return {ErrorKind::SpareInputNotBasic, std::move(gate), std::move(input), 0};
  }
};

// The kind's JSON name, e.g. "too_deep".
const char* kind_name(ErrorKind kind);

// One error as a compact JSON object, and a list as a JSON array in list order.
std::string to_json(const ValidationError& error);
std::string to_json(const std::vector<ValidationError>& errors);

// What every engine operation answers: its value, or the list of errors that replaces it.
template <class T>
using Outcome = std::variant<T, std::vector<ValidationError>>;

}  // namespace tovra
