/*
 * Turns error records into JSON text. Both to_json overloads build their objects through to_value,
 * which takes the name from kind_name and then adds the fields that kind uses, so a record reads
 * the same alone or in a list. Nothing is kept between calls.
 */
#include "engine/validation_error.h"

#include <nlohmann/json.hpp>

namespace tovra {

const char* kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::DuplicateId: return "duplicate_id";
    case ErrorKind::TopNotGate: return "top_not_gate";
    case ErrorKind::UnknownRef: return "unknown_ref";
    case ErrorKind::EmptyGate: return "empty_gate";
    case ErrorKind::VoteKOutOfRange: return "vote_k_out_of_range";
    case ErrorKind::InhibitArity: return "inhibit_arity";
    case ErrorKind::Cycle: return "cycle";
    case ErrorKind::ProbOutOfRange: return "prob_out_of_range";
    case ErrorKind::TooDeep: return "too_deep";
    case ErrorKind::TooManyCutSets: return "too_many_cut_sets";
    case ErrorKind::MissingTaskTime: return "missing_task_time";
    case ErrorKind::TooManyStates: return "too_many_states";
    case ErrorKind::SpareArity: return "spare_arity";
    case ErrorKind::DormancyOutOfRange: return "dormancy_out_of_range";
    case ErrorKind::SeqArity: return "seq_arity";
    case ErrorKind::FdepArity: return "fdep_arity";
    case ErrorKind::SpareInputNotBasic: return "spare_input_not_basic";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so compilers can
  // warn when a new kind lacks a name.
  return "unknown";
}

namespace {

nlohmann::ordered_json to_value(const ValidationError& e) {
  // Ordered, so members keep insertion order and "kind" comes first, as in
  // {"kind":"too_deep","limit":2000}.
  nlohmann::ordered_json o;
  o["kind"] = kind_name(e.kind);
  switch (e.kind) {
    case ErrorKind::TopNotGate:
    case ErrorKind::MissingTaskTime:
      break;
    case ErrorKind::UnknownRef:
      o["from"] = e.id;
      o["to"] = e.ref;
      break;
    case ErrorKind::Cycle:
      o["at"] = e.id;
      break;
    case ErrorKind::TooDeep:
      // too_deep() stores a 32-bit limit in the 64-bit count, so narrowing it back loses nothing.
      o["limit"] = static_cast<std::uint32_t>(e.count);
      break;
    case ErrorKind::TooManyCutSets:
    case ErrorKind::TooManyStates:
      o["count"] = e.count;
      break;
    case ErrorKind::SpareInputNotBasic:
      o["gate"] = e.id;
      o["input"] = e.ref;
      break;
    // Kinds that carry just an id; a new kind with other fields needs its own case, or they are
    // silently dropped.
    default:
      o["id"] = e.id;
      break;
  }
  return o;
}

}  // namespace

// Ids are arbitrary strings from the document; invalid UTF-8 is written with replacement
// characters rather than failing the whole answer.
std::string to_json(const ValidationError& error) {
  return to_value(error).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string to_json(const std::vector<ValidationError>& errors) {
  // Starts as an explicit array so that an empty list gives [] and not null.
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  for (const ValidationError& e : errors) a.push_back(to_value(e));
  return a.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tovra
