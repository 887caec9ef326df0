/*
 * Compares the JSON text that to_json writes for single findings and for lists of them, character
 * by character, so field names, field order and the absence of spaces are all fixed.
 */
#include "engine/validation_error.h"

#include <gtest/gtest.h>

namespace tovra {
namespace {

TEST(ValidationErrorJson, EachKindWritesItsFields) {
  struct Case { ValidationError error; const char* json; };
  // Counts and limits are expected as bare numbers and ids as quoted strings; a kind without data
  // has the kind field alone.
  const Case cases[] = {
      {ValidationError::duplicate_id("X1"), R"({"kind":"duplicate_id","id":"X1"})"},
      {ValidationError::top_not_gate(), R"({"kind":"top_not_gate"})"},
      {ValidationError::unknown_ref("G", "Y"), R"({"kind":"unknown_ref","from":"G","to":"Y"})"},
      {ValidationError::cycle("G"), R"({"kind":"cycle","at":"G"})"},
      {ValidationError::too_deep(2000), R"({"kind":"too_deep","limit":2000})"},
      {ValidationError::too_many_cut_sets(100001), R"({"kind":"too_many_cut_sets","count":100001})"},
      {ValidationError::missing_task_time(), R"({"kind":"missing_task_time"})"},
      {ValidationError::too_many_states(17), R"({"kind":"too_many_states","count":17})"},
      {ValidationError::spare_input_not_basic("S", "H"),
       R"({"kind":"spare_input_not_basic","gate":"S","input":"H"})"},
      {ValidationError::fdep_arity("F"), R"({"kind":"fdep_arity","id":"F"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_json(c.error), c.json);
}

TEST(ValidationErrorJson, ListKeepsOrder) {
  EXPECT_EQ(to_json(std::vector<ValidationError>{}), "[]");
  // The id holds its own quote marks, which must come out escaped or the list would no longer read
  // as JSON.
  EXPECT_EQ(to_json({ValidationError::top_not_gate(), ValidationError::empty_gate("\"q\"")}),
            R"([{"kind":"top_not_gate"},{"kind":"empty_gate","id":"\"q\""}])");
}

}  // namespace
}  // namespace tovra
