/*
 * Runs an analysis, moves its outcome into an Answer that holds either validation errors or one
 * kind of result, and turns that into JSON only when write is called, which the string variants do
 * at once through whole.
 */
#include "engine/entry.h"

#include <utility>

namespace tovra {

namespace {

template <class T>
Answer::Content content_of(Outcome<T>&& outcome) {
  // Errors must land in the first alternative of Content, because ok() tests for index 0.
  if (auto* errors = std::get_if<std::vector<ValidationError>>(&outcome)) return std::move(*errors);
  return std::move(std::get<T>(outcome));
}

EngineAnswer whole(const Answer& answer) {
  EngineAnswer out{answer.ok(), {}};
  JsonOut json{out.json, {}};
  answer.write(json);
  return out;
}

}  // namespace

void Answer::write(JsonOut& out) const {
  if (const auto* errors = std::get_if<std::vector<ValidationError>>(&content_)) {
    out.text += to_json(*errors);
  } else if (const auto* a = std::get_if<IndexedAnalysis>(&content_)) {
    // Sets that are absent go in as null; the others are borrowed from content_, which stays
    // unchanged.
    write_json(out, a->result, a->cut_sets ? &*a->cut_sets : nullptr,
               a->path_sets ? &*a->path_sets : nullptr);
  } else if (const auto* curve = std::get_if<std::vector<CurvePoint>>(&content_)) {
    write_json(out, *curve);
  } else {
    // Only ProcessTrace is left here; a further alternative in Content without its own branch
    // would make std::get throw.
    out.text += process::to_json(std::get<process::ProcessTrace>(content_));
  }
}

Answer analyze_answer(const Tree& tree) { return Answer(content_of(analyze_indexed(tree))); }

Answer analyze_curve_answer(const Tree& tree, std::uint64_t num_points) {
  return Answer(content_of(analyze_curve(tree, num_points)));
}

Answer analyze_process_answer(const Tree& tree) {
  return Answer(content_of(process::analyze_process(tree)));
}

EngineAnswer analyze_json(const Tree& tree) { return whole(analyze_answer(tree)); }

EngineAnswer analyze_curve_json(const Tree& tree, std::uint64_t num_points) {
  return whole(analyze_curve_answer(tree, num_points));
}

EngineAnswer analyze_process_json(const Tree& tree) { return whole(analyze_process_answer(tree)); }

}  // namespace tovra
