/*
 * Pins the JSON text written for analysis results, from single numbers and strings up to whole
 * records and curves. Small cases compare with literal text, so key order, spacing and number form
 * are all fixed by them. Larger cases write the same data in two ways and compare, or parse the
 * text back and compare doubles. Several record tests start from or_of_two and change only the
 * fields they are about.
 */
#include "engine/results.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>

namespace tovra {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string number(double v) {
  std::string s;
  append_json_number(s, v);
  return s;
}

std::string string(std::string_view v) {
  std::string s;
  append_json_string(s, v);
  return s;
}

// The shorter of plain and scientific notation is expected, with at least two exponent digits:
// 0.00001 becomes 1e-05, while 8760 stays plain. JSON has no literal for infinity or NaN, hence
// null.
TEST(ResultJsonNumbers, ShortestFormAndNullForNonFinite) {
  struct Case { double value; const char* json; };
  const Case cases[] = {
      {0.0, "0"},
      {-0.0, "0"},  // a negative zero is written as 0
      {1.0, "1"},
      {0.75, "0.75"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {4.0 / 3.0, "1.3333333333333333"},
      {1e-5, "1e-05"},
      {1.2e-320, "1.2e-320"},
      {5e-324, "5e-324"},
      {1e21, "1e+21"},
      {8760.0, "8760"},
      {DBL_MAX, "1.7976931348623157e+308"},
      {kInf, "null"},
      {-kInf, "null"},
      {kNaN, "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(number(c.value), c.json) << c.json;
}

// Random bit patterns spread the values over the whole exponent range and both signs, which a
// uniform draw between two bounds would not. The fixed seed makes a failure repeatable.
TEST(ResultJsonNumbers, EveryWrittenNumberReadsBackToTheSameDouble) {
  std::mt19937_64 gen(7);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = gen();
    double v;
    // Copying the bytes reinterprets the integer as a double without breaking the aliasing rules.
    std::memcpy(&v, &bits, sizeof v);
    // Patterns with all exponent bits set are infinities or NaNs; they are written as null and
    // could not be read back as a double.
    if (!std::isfinite(v)) continue;
    const std::string s = number(v);
    const double back = nlohmann::json::parse(s).get<double>();
    // The byte comparison is stricter than ==, since it also tells the two zeros apart. Zero needs
    // the exception because -0.0 is written as 0 and reads back with its sign bit clear.
    ASSERT_EQ(std::memcmp(&back, &v, sizeof v) == 0 || (v == 0 && back == 0), true) << s;
  }
}

TEST(ResultJsonStrings, EscapesAndKeepsUtf8) {
  struct Case { std::string text; const char* json; };
  const Case cases[] = {
      {"X1", R"("X1")"},
      {"", R"("")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
      {std::string("a\0b", 3), R"("a\u0000b")"},
      {"泵A/阀门", "\"泵A/阀门\""},
      {"\xF0\x9F\x94\xA5", "\"\xF0\x9F\x94\xA5\""},  // four-byte sequence kept
      {"\x7f", "\"\x7f\""},
  };
  for (const Case& c : cases) EXPECT_EQ(string(c.text), c.json) << c.json;
}

// A truncated but so far valid sequence collapses into one replacement character, whereas bytes
// that cannot start or continue a valid sequence get one each. So E2 82 gives one, but ED A0 80
// gives three: A0 may not follow ED, which leaves each byte invalid by itself.
TEST(ResultJsonStrings, InvalidUtf8BecomesReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case { std::string text; std::string json; };
  const Case cases[] = {
      {"a\xFF" "b", "\"a" + r + "b\""},
      {"\xC0\xAF", "\"" + r + r + "\""},               // overlong lead bytes
      {"\xE2\x82", "\"" + r + "\""},                   // truncated at the end
      {"\xE2\x82x", "\"" + r + "x\""},                 // truncated before ASCII
      {"\xED\xA0\x80", "\"" + r + r + r + "\""},       // surrogate
      {"\xF4\x90\x80\x80", "\"" + r + r + r + r + "\""},  // above U+10FFFF
      {"\x80", "\"" + r + "\""},
  };
  for (const Case& c : cases) {
    const std::string out = string(c.text);
    EXPECT_EQ(out, c.json);
    // The parser also rejects ill-formed UTF-8, so this confirms independently that the repaired
    // text is valid JSON.
    EXPECT_TRUE(nlohmann::json::accept(out));
  }
}

// The kind is written as stored, even when a finite result carries an infinite value: only the
// value turns to null. The other two kinds have no value key at all.
TEST(ResultJsonMttf, EachCase) {
  EXPECT_EQ(to_json(Mttf::finite(1000.5)), R"({"kind":"finite","value":1000.5})");
  EXPECT_EQ(to_json(Mttf::finite(kInf)), R"({"kind":"finite","value":null})");
  EXPECT_EQ(to_json(Mttf::infinite()), R"({"kind":"infinite"})");
  EXPECT_EQ(to_json(Mttf::not_applicable()), R"({"kind":"not_applicable"})");
}

// The worked example of an OR over two events with probability 0.5.
AnalyzeResult or_of_two() {
  AnalyzeResult r;
  r.min_cut_sets = {{"A"}, {"B"}};
  r.min_path_sets = {{"A", "B"}};
  // A decides the top only while B is absent, which is one of B's two states, hence 0.5.
  r.structural_importance = {{"A", 0.5}, {"B", 0.5}};
  Quantitative q;
  // 1 - 0.5 * 0.5 = 0.75.
  q.top_probability = 0.75;
  q.cut_set_probability = {0.5, 0.5};
  q.birnbaum = {{"A", 0.5}, {"B", 0.5}};
  // With A ruled out the top falls to 0.5, giving (0.75 - 0.5) / 0.75 = 1/3 here and 0.75 / 0.5 =
  // 1.5 for rrw. With A certain the top is 1, giving 1 / 0.75 = 4/3 for raw.
  q.fussell_vesely = {{"A", 1.0 / 3.0}, {"B", 1.0 / 3.0}};
  q.raw = {{"A", 4.0 / 3.0}, {"B", 4.0 / 3.0}};
  q.rrw = {{"A", 1.5}, {"B", 1.5}};
  q.mttf = Mttf::not_applicable();
  r.quantitative = q;
  r.node_probabilities = {{"A", 0.5}, {"B", 0.5}, {"G", 0.75}};
  return r;
}

// Fields the example leaves unset still appear: an absent standard error or path-set count as
// null, and empty lists as [].
TEST(ResultJsonAnalyze, FullRecordInFieldOrder) {
  EXPECT_EQ(to_json(or_of_two()),
            R"({"min_cut_sets":[["A"],["B"]],"min_path_sets":[["A","B"]],)"
            R"("min_path_sets_counted":null,)"
            R"("structural_importance":[{"event":"A","value":0.5},{"event":"B","value":0.5}],)"
            R"("quantitative":{"top_probability":0.75,"top_probability_std_error":null,)"
            R"("cut_set_probability":[0.5,0.5],)"
            R"("birnbaum":[{"event":"A","value":0.5},{"event":"B","value":0.5}],)"
            R"("fussell_vesely":[{"event":"A","value":0.3333333333333333},)"
            R"({"event":"B","value":0.3333333333333333}],)"
            R"("raw":[{"event":"A","value":1.3333333333333333},)"
            R"({"event":"B","value":1.3333333333333333}],)"
            R"("rrw":[{"event":"A","value":1.5},{"event":"B","value":1.5}],)"
            R"("mttf":{"kind":"not_applicable"}},)"
            R"("missing_prob_events":[],)"
            R"("node_probabilities":[{"node_id":"A","prob":0.5},{"node_id":"B","prob":0.5},)"
            R"({"node_id":"G","prob":0.75}],)"
            R"("min_cut_sequences":[],"cut_sequences_approximate":false})");
}

TEST(ResultJsonAnalyze, EmptyRecordKeepsEveryKey) {
  AnalyzeResult r;
  r.missing_prob_events = {"X2"};
  r.min_cut_sets = {{}};  // a top that always occurs: one empty cut set
  EXPECT_EQ(to_json(r),
            R"({"min_cut_sets":[[]],"min_path_sets":[],"min_path_sets_counted":null,"structural_importance":[],)"
            R"("quantitative":null,"missing_prob_events":["X2"],"node_probabilities":[],)"
            R"("min_cut_sequences":[],"cut_sequences_approximate":false})");
}

// Path sets too many to list: none listed and their count written exactly, as an integer, up
// to the saturated count.
TEST(ResultJsonAnalyze, UnlistedPathSetsWriteTheirExactCount) {
  // The largest count, 18446744073709551615, has no exact double, so a writer that went through
  // floating point would change its digits and fail here.
  for (const std::uint64_t count : {std::uint64_t{100001}, std::uint64_t{3979637239578624},
                                    ~std::uint64_t{0}}) {
    AnalyzeResult r;
    r.min_cut_sets = {{"A"}};
    r.min_path_sets_counted = count;
    EXPECT_EQ(to_json(r), R"({"min_cut_sets":[["A"]],"min_path_sets":[],"min_path_sets_counted":)" +
                              std::to_string(count) +
                              R"(,"structural_importance":[],"quantitative":null,"missing_prob_events":[],)"
                              R"("node_probabilities":[],"min_cut_sequences":[],"cut_sequences_approximate":false})");
  }
}

TEST(ResultJsonAnalyze, IndexedSetsWriteAsTheirLists) {
  // Ids that need escaping, invalid UTF-8, an id used in several sets, an empty set; with short
  // ids only, and with one long enough that sets are measured before they are written.
  for (const std::string& a : {std::string("A"), std::string(90, 'L') + "\"" + std::string(90, 'M')}) {
    IndexedSets cuts;
    cuts.ids = {a, "q\"uote", std::string("\xff\x01", 2), "泵"};
    cuts.items = {0, 1, 3, 2, 0};
    // Set i covers items from start[i] up to but not including start[i + 1], so four sets need
    // five offsets. Equal neighbours 0 and 0 make the first set empty; offsets 1 and 3 select
    // items 1 and 3, which are q"uote and 泵.
    cuts.start = {0, 0, 1, 3, 5};
    IndexedSets paths;
    paths.ids = {"Z"};
    AnalyzeResult record = or_of_two();
    AnalyzeResult with_lists = record;
    with_lists.min_cut_sets = cuts.to_lists();
    with_lists.min_path_sets = paths.to_lists();
    EXPECT_EQ(with_lists.min_cut_sets,
              (std::vector<std::vector<std::string>>{
                  {}, {a}, {"q\"uote", "泵"}, {std::string("\xff\x01", 2), a}}));
    // The record still holds its own lists from or_of_two, so equality also shows that the indexed
    // sets passed in are written in place of them.
    EXPECT_EQ(to_json(record, &cuts, &paths), to_json(with_lists)) << a;
    // A member past the ids is refused, not read.
    cuts.items[2] = 4;
    // Valid members are 0 to 3 for the four ids, so 4 is the first value out of range.
    EXPECT_THROW(to_json(record, &cuts, &paths), std::out_of_range) << a;
  }
}

TEST(ResultJsonAnalyze, IndexedSetsWriteInTheirListedOrder) {
  // Runs {B C}, {A}, {}, {C A} listed as {}, {A}, {C A}, {B C}.
  IndexedSets cuts;
  cuts.ids = {"A", "B", "C"};
  cuts.items = {1, 2, 0, 2, 0};
  cuts.start = {0, 2, 3, 3, 5};
  // Each entry names the stored run to list at that place: place 0 takes run 2, place 3 takes run
  // 0. This permutation is not its own inverse, so applying it the wrong way round would fail.
  // Members inside a run keep their stored order, as C before A shows.
  cuts.order = {2, 1, 3, 0};
  const std::vector<std::vector<std::string>> listed = {{}, {"A"}, {"C", "A"}, {"B", "C"}};
  EXPECT_EQ(cuts.to_lists(), listed);
  AnalyzeResult record = or_of_two();
  AnalyzeResult with_lists = record;
  with_lists.min_cut_sets = listed;
  with_lists.min_path_sets = {};
  const IndexedSets no_paths;
  EXPECT_EQ(to_json(record, &cuts, &no_paths), to_json(with_lists));
}

// A long answer written through a drain: the pieces handed on are each at least one chunk,
// there are several, and together with what is left they are exactly the whole text.
TEST(ResultJsonAnalyze, DrainedPiecesJoinToTheWholeText) {
  std::mt19937_64 rng(3);
  const std::vector<std::string> odd_ids = {"q\"uote", std::string("\x01\xff", 2), "泵", "back\\slash", "x"};
  IndexedSets cuts;
  for (int i = 0; i < 400; ++i) cuts.ids.push_back("E" + std::to_string(i) + odd_ids[i % odd_ids.size()]);
  for (int s = 0; s < 3000; ++s) {
    // Sets have zero to five members and may repeat an id; the size is drawn once, in the loop's
    // initializer.
    for (std::uint64_t k = rng() % 6; k > 0; --k) cuts.items.push_back(static_cast<std::uint32_t>(rng() % 400));
    // Each push closes the current set, relying on start already holding the opening 0.
    cuts.start.push_back(cuts.items.size());
  }
  cuts.order.resize(cuts.size());
  // Lists the cut sets in reverse, while the paths below clear their order and so are listed as
  // stored. One run thus covers both.
  for (std::size_t i = 0; i < cuts.order.size(); ++i) cuts.order[i] = static_cast<std::uint32_t>(cuts.order.size() - 1 - i);
  IndexedSets paths = cuts;
  paths.order.clear();
  AnalyzeResult r = or_of_two();
  for (const std::string& id : cuts.ids) {
    r.structural_importance.push_back({id, 0.25});
    r.node_probabilities.push_back({id, 1.0 / 3.0});
    r.min_cut_sequences.push_back({{id, "B"}, true, std::nullopt});
  }
  r.quantitative->cut_set_probability.assign(cuts.size(), 0.1);
  r.quantitative->birnbaum = r.structural_importance;

  const std::string whole = to_json(r, &cuts, &paths);
  std::vector<std::string> pieces;
  // Text already in the buffer must survive and come out ahead of the JSON.
  std::string text = "head:";
  JsonOut out{text, [&](std::string& piece) {
                pieces.push_back(piece);
                // Emptying the buffer is the callback's part of the exchange; otherwise text
                // already taken would turn up again in later pieces.
                piece.clear();
              }};
  write_json(out, r, &cuts, &paths);
  ASSERT_GE(pieces.size(), 3u);
  std::string joined;
  for (const std::string& piece : pieces) {
    EXPECT_GE(piece.size(), JsonOut::kDrainBytes);
    joined += piece;
  }
  // The tail is never drained by the writer, so a caller has to send on what remains in text.
  EXPECT_EQ(joined + text, "head:" + whole);

  std::vector<CurvePoint> curve;
  for (int i = 0; i < 5000; ++i) curve.push_back({i * 0.5, 1.0 / (i + 3), i % 2 ? std::optional<double>(0.1) : std::nullopt});
  // The same out is used again and still refers to both text and pieces, so leftovers from the
  // record must go first.
  pieces.clear();
  text.clear();
  write_json(out, curve);
  ASSERT_GE(pieces.size(), 2u);
  joined.clear();
  for (const std::string& piece : pieces) joined += piece;
  EXPECT_EQ(joined + text, to_json(curve));
}

TEST(ResultJsonAnalyze, MonteCarloPartsAndCutSequences) {
  AnalyzeResult r;
  Quantitative q;
  q.top_probability = 0.25;
  q.top_probability_std_error = 0.001;
  q.mttf = Mttf::finite(kNaN);
  r.quantitative = q;
  // Events are written in the order given, so B stays ahead of A in the ordered sequence, and a
  // missing probability becomes null.
  r.min_cut_sequences = {{{"B", "A"}, true, 0.125}, {{"A", "C"}, false, std::nullopt}};
  r.cut_sequences_approximate = true;
  EXPECT_EQ(to_json(r),
            R"({"min_cut_sets":[],"min_path_sets":[],"min_path_sets_counted":null,)"
            R"("structural_importance":[],)"
            R"("quantitative":{"top_probability":0.25,"top_probability_std_error":0.001,)"
            R"("cut_set_probability":[],"birnbaum":[],"fussell_vesely":[],"raw":[],"rrw":[],)"
            R"("mttf":{"kind":"finite","value":null}},"missing_prob_events":[],)"
            R"("node_probabilities":[],)"
            R"("min_cut_sequences":[{"events":["B","A"],"ordered":true,"probability":0.125},)"
            R"({"events":["A","C"],"ordered":false,"probability":null}],)"
            R"("cut_sequences_approximate":true})");
}

TEST(ResultJsonAnalyze, NonFiniteNumbersInsideListsAreNull) {
  AnalyzeResult r = or_of_two();
  r.quantitative->cut_set_probability = {kNaN, kInf};
  r.quantitative->top_probability = -kInf;
  r.node_probabilities = {{"A", kNaN}};
  // Parsing throws on a bare nan or inf, so this line already fails the test if one slips into the
  // text.
  const auto j = nlohmann::json::parse(to_json(r));
  EXPECT_TRUE(j["quantitative"]["top_probability"].is_null());
  EXPECT_EQ(j["quantitative"]["cut_set_probability"], nlohmann::json::parse("[null,null]"));
  EXPECT_TRUE(j["node_probabilities"][0]["prob"].is_null());
}

TEST(ResultJsonAnalyze, ReadsBackToTheSameNumbers) {
  AnalyzeResult r = or_of_two();
  // Values that lose bits if digits are dropped: 0.1 + 0.2 needs 17 significant digits, 4.9e-324
  // is the smallest subnormal, and the last is the double just below 1.
  const double awkward[] = {0.1 + 0.2, 1.0 / 7.0, 1.2999999999999998e-17, 4.9e-324, 0.9999999999999999};
  r.quantitative->top_probability = awkward[0];
  r.quantitative->cut_set_probability = {awkward[1], awkward[2]};
  r.quantitative->mttf = Mttf::finite(awkward[3]);
  r.node_probabilities = {{"\"q\"", awkward[4]}};
  const auto j = nlohmann::json::parse(to_json(r));
  EXPECT_EQ(j["quantitative"]["top_probability"].get<double>(), awkward[0]);
  EXPECT_EQ(j["quantitative"]["cut_set_probability"][0].get<double>(), awkward[1]);
  EXPECT_EQ(j["quantitative"]["cut_set_probability"][1].get<double>(), awkward[2]);
  EXPECT_EQ(j["quantitative"]["mttf"]["value"].get<double>(), awkward[3]);
  EXPECT_EQ(j["node_probabilities"][0]["node_id"].get<std::string>(), "\"q\"");
  EXPECT_EQ(j["node_probabilities"][0]["prob"].get<double>(), awkward[4]);
}

TEST(ResultJsonCurve, ArrayOfPointsInOrder) {
  EXPECT_EQ(to_json(std::vector<CurvePoint>{}), "[]");
  // The middle value is 1 - exp(-0.001 * 500). A density that is absent and one that is infinite
  // both come out as null, so a reader cannot tell them apart.
  const std::vector<CurvePoint> curve = {{0.0, 0.0, 0.001}, {500.0, 0.3934693402873666, std::nullopt},
                                         {1000.0, kNaN, kInf}};
  EXPECT_EQ(to_json(curve),
            R"([{"t":0,"unreliability":0,"density":0.001},)"
            R"({"t":500,"unreliability":0.3934693402873666,"density":null},)"
            R"({"t":1000,"unreliability":null,"density":null}])");
}

}  // namespace
}  // namespace tovra
