/*
 * Checks how JSON text becomes a Tree: which keyed and positional forms are accepted, what an
 * optional member holds when it is absent, and which message a malformed input yields. Small
 * builders wrap a fragment of JSON in an otherwise minimal tree, and the text goes through read_ok
 * or read_error, which call read_tree_text and record a failure if the outcome is the opposite
 * one. The table-driven tests loop over such fragments, others spell out whole documents, and one
 * calls read_tree directly on a value built in memory. The tests share no state.
 */
#include "engine/model_read.h"

#include <gtest/gtest.h>

#include <string>

namespace tovra {
namespace {

// Reads text that must be accepted. The check is EXPECT rather than ASSERT because the fatal
// macros need a function returning void. After a failure the caller therefore goes on with an
// empty Tree, whose lists have no elements to index.
Tree read_ok(const std::string& text) {
  std::string error;
  std::optional<Tree> tree = read_tree_text(text, &error);
  EXPECT_TRUE(tree) << text << " -> " << error;
  return tree.value_or(Tree{});
}

// Reads text that must be refused and returns the message for the caller to match. On the way it
// holds the message to two rules, not empty and without a line break, so every row of the error
// table is checked for both.
std::string read_error(const std::string& text) {
  std::string error;
  EXPECT_FALSE(read_tree_text(text, &error)) << text;
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  return error;
}

// A tree text with the given gate, event or extra tree members.
std::string with_gate_type(const std::string& gate_type) {
  // The argument is pasted in as raw JSON, so it may be an object, an array, a string or null.
  // Inputs A and B name nothing in the empty events list, yet such a tree reads without error,
  // because reading does not resolve ids.
  return R"({"top":"T","gates":[{"id":"T","gate":)" + gate_type + R"(,"inputs":["A","B"]}],"events":[]})";
}
std::string with_event(const std::string& event) {
  // The pasted text becomes element 0 of the list, hence the events[0] prefix in the expected
  // messages.
  return R"({"top":"T","gates":[],"events":[)" + event + "]}";
}
std::string with_house(const std::string& house) {
  return R"({"top":"T","gates":[],"events":[],"houses":[)" + house + "]}";
}
// Takes a whole member, key included, and may take several separated by commas, as the row with
// Task_time and TOP does. An empty argument would leave a trailing comma, which is not valid JSON.
std::string with_tree_key(const std::string& member) {
  return R"({"top":"T","gates":[],"events":[],)" + member + "}";
}

TEST(ReadTree, MinimalTreeHasEverythingOptionalAbsent) {
  const Tree t = read_ok(R"({"top":"T","gates":[],"events":[]})");
  EXPECT_EQ(t.top, "T");
  EXPECT_TRUE(t.gates.empty());
  EXPECT_TRUE(t.events.empty());
  // An absent houses key gives an empty list, while the three scalars below become empty
  // optionals.
  EXPECT_TRUE(t.houses.empty());
  EXPECT_FALSE(t.task_time);
  EXPECT_FALSE(t.mc_trials);
  EXPECT_FALSE(t.solve_method);
}

// A reader that sorted or removed duplicates would fail here: G2 is used before it is defined, X2
// is listed before X1, and X2 occurs twice among the inputs of T. The keys label, note, x and
// color are unknown ones, from the tree down to the gate type, and must be passed over without an
// error.
TEST(ReadTree, FullTreeKeepsDocumentOrder) {
  const Tree t = read_ok(R"({
    "top": "T", "label": "ignored",
    "gates": [
      {"id": "T", "gate": {"type": "or", "note": 1}, "inputs": ["G2", "X2", "X1", "X2"], "x": [1]},
      {"id": "G2", "gate": {"type": "vote", "k": 2}, "inputs": ["X1", "X2", "H"]}
    ],
    "events": [{"id": "X2", "prob": 0.5, "label": "pump"}, {"id": "X1", "rate": 1e-3, "dormancy": 0.25}],
    "houses": [{"id": "H", "state": true, "color": "red"}],
    "task_time": 8760, "mc_trials": 4294967295, "solve_method": "monte_carlo"
  })");
  // A wrong size ends the test at this point, so the indexing below stays in range.
  ASSERT_EQ(t.gates.size(), 2u);
  EXPECT_EQ(t.gates[0].gate.kind, GateKind::Or);
  EXPECT_EQ(t.gates[0].inputs, (std::vector<std::string>{"G2", "X2", "X1", "X2"}));
  EXPECT_EQ(t.gates[1].gate.kind, GateKind::Vote);
  EXPECT_EQ(t.gates[1].gate.k, 2u);
  ASSERT_EQ(t.events.size(), 2u);
  EXPECT_EQ(t.events[0].id, "X2");
  // An optional is compared with a plain number, so one check covers both presence and value: an
  // empty optional equals no number.
  EXPECT_EQ(t.events[0].prob, 0.5);
  EXPECT_FALSE(t.events[0].rate);
  // Exact comparison works because the JSON text 1e-3 and the C++ literal both become the double
  // nearest to 0.001.
  EXPECT_EQ(t.events[1].rate, 1e-3);
  EXPECT_EQ(t.events[1].dormancy, 0.25);
  ASSERT_EQ(t.houses.size(), 1u);
  EXPECT_TRUE(t.houses[0].state);
  EXPECT_EQ(t.task_time, 8760.0);
  // This is 2^32 - 1, the largest value a 32-bit count can hold; one more is refused in the error
  // table.
  EXPECT_EQ(t.mc_trials, 4294967295u);
  EXPECT_EQ(t.solve_method, SolveMethod::MonteCarlo);
}

TEST(ReadTree, TreeMembers) {
  struct Case {
    std::string member;
    // In the rows below, {} means the member must be absent after reading. That differs from zero:
    // "mc_trials":0 expects 0u.
    std::optional<double> task_time;
    std::optional<std::uint32_t> mc_trials;
    std::optional<SolveMethod> solve_method;
  };
  // Null reads as absent for the three scalars. The sign of task_time is not judged, and integer
  // literals are converted: 9007199254740993 is 2^53 + 1, midway between the doubles ending in 992
  // and 994, and the tie goes to the even one, 992. A solve method may be a plain string or an
  // object whose single key is the name and whose value is null.
  const Case cases[] = {
      {R"("task_time":null)", {}, {}, {}},
      {R"("task_time":8760)", 8760.0, {}, {}},
      {R"("task_time":-1.5)", -1.5, {}, {}},
      {R"("task_time":9007199254740993)", 9007199254740992.0, {}, {}},  // nearest double
      {R"("mc_trials":null)", {}, {}, {}},
      {R"("mc_trials":0)", {}, 0u, {}},
      {R"("mc_trials":4294967295)", {}, 4294967295u, {}},
      {R"("solve_method":null)", {}, {}, {}},
      {R"("solve_method":"auto")", {}, {}, SolveMethod::Auto},
      {R"("solve_method":"exact")", {}, {}, SolveMethod::Exact},
      {R"("solve_method":"monte_carlo")", {}, {}, SolveMethod::MonteCarlo},
      {R"("solve_method":{"exact":null})", {}, {}, SolveMethod::Exact},
      {R"("solve_method":{"monte_carlo":null})", {}, {}, SolveMethod::MonteCarlo},
      {R"("houses":[])", {}, {}, {}},
      {R"("Task_time":"x","TOP":1)", {}, {}, {}},  // keys match exactly; others are ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    const Tree t = read_ok(with_tree_key(c.member));
    // Each row compares all three members, so a row that sets one also proves that the other two
    // stay absent.
    EXPECT_EQ(t.task_time, c.task_time);
    EXPECT_EQ(t.mc_trials, c.mc_trials);
    EXPECT_EQ(t.solve_method, c.solve_method);
  }
}

TEST(ReadTree, GateTypes) {
  struct Case {
    std::string gate_type;
    GateKind kind;
    // Expected gate.k, which stays 0 for gates other than vote even when the text supplies a k.
    std::uint32_t k;
  };
  // A gate type is either an object, where the position of the type key does not matter, or an
  // array with the name first and, for a vote, k second. The k of a non-vote gate is not even
  // type-checked: 2.5 passes for an or gate, while a vote with 2.0 is refused in the error table.
  const Case cases[] = {
      {R"({"type":"and"})", GateKind::And, 0},
      {R"({"type":"or"})", GateKind::Or, 0},
      {R"({"type":"vote","k":2})", GateKind::Vote, 2},
      {R"({"k":0,"type":"vote"})", GateKind::Vote, 0},  // validation refuses k = 0, reading does not
      {R"({"type":"vote","k":4294967295})", GateKind::Vote, 4294967295u},
      {R"({"type":"inhibit"})", GateKind::Inhibit, 0},
      {R"({"type":"pand"})", GateKind::Pand, 0},
      {R"({"type":"spare"})", GateKind::Spare, 0},
      {R"({"type":"seq"})", GateKind::Seq, 0},
      {R"({"type":"fdep"})", GateKind::Fdep, 0},
      {R"({"type":"and","k":3})", GateKind::And, 0},  // k of other types is ignored
      {R"({"type":"or","k":2.5})", GateKind::Or, 0},
      {R"(["vote",2])", GateKind::Vote, 2},
      {R"(["and"])", GateKind::And, 0},
      {R"(["or",7,"x"])", GateKind::Or, 0},  // further elements after a non-vote name are ignored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gate_type);
    const Tree t = read_ok(with_gate_type(c.gate_type));
    // A fatal failure leaves the whole test, not just this row, so the later rows are then not
    // tried.
    ASSERT_EQ(t.gates.size(), 1u);
    EXPECT_EQ(t.gates[0].gate.kind, c.kind);
    EXPECT_EQ(t.gates[0].gate.k, c.k);
  }
}

TEST(ReadTree, PositionalForms) {
  // A tree of the top id and two empty lists reads like the minimal keyed tree.
  Tree t = read_ok(R"(["T",[],[]])");
  EXPECT_EQ(t.top, "T");
  EXPECT_TRUE(t.houses.empty());
  EXPECT_FALSE(t.task_time);

  // Position decides meaning: a tree is top, gates, events, houses, task_time, mc_trials,
  // solve_method, and an event is id, prob, rate, dormancy. Trailing event fields may be left out,
  // so ["B"] has just an id. A later field needs placeholders before it, which is why C carries
  // null for prob ahead of its rate 0.5.
  t = read_ok(R"(["T",[["T",{"type":"or"},["A","B"]]],[["A",0.1],["B"],["C",null,0.5,0.2]],
                  [["H",false]],10,5,"exact"])");
  ASSERT_EQ(t.gates.size(), 1u);
  EXPECT_EQ(t.gates[0].id, "T");
  EXPECT_EQ(t.gates[0].gate.kind, GateKind::Or);
  EXPECT_EQ(t.gates[0].inputs, (std::vector<std::string>{"A", "B"}));
  ASSERT_EQ(t.events.size(), 3u);
  EXPECT_EQ(t.events[0].prob, 0.1);
  EXPECT_FALSE(t.events[0].rate);
  EXPECT_FALSE(t.events[0].dormancy);
  EXPECT_FALSE(t.events[1].prob);
  EXPECT_FALSE(t.events[2].prob);
  EXPECT_EQ(t.events[2].rate, 0.5);
  EXPECT_EQ(t.events[2].dormancy, 0.2);
  ASSERT_EQ(t.houses.size(), 1u);
  EXPECT_FALSE(t.houses[0].state);
  EXPECT_EQ(t.task_time, 10.0);
  EXPECT_EQ(t.mc_trials, 5u);
  EXPECT_EQ(t.solve_method, SolveMethod::Exact);

  // Keyed and positional records mix freely.
  t = read_ok(R"({"top":"T","gates":[["G",["vote",2],["A","B"]]],"events":[{"id":"A"},["B",1]]})");
  EXPECT_EQ(t.gates[0].gate.kind, GateKind::Vote);
  EXPECT_EQ(t.gates[0].gate.k, 2u);
  // The integer literal 1 is accepted for a double field and reads as 1.0.
  EXPECT_EQ(t.events[1].prob, 1.0);

  // Trailing optional tree fields may be given in part, null meaning absent.
  t = read_ok(R"(["T",[],[],[],null,0])");
  EXPECT_FALSE(t.task_time);
  // Zero is a value, not absence: an empty optional would not equal 0u.
  EXPECT_EQ(t.mc_trials, 0u);
}

// An input with several faults yields one message, so the rows also fix which fault wins. In a
// keyed record a wrong type beats a missing key, as {"top":1} shows. In a positional one a bad
// element beats a wrong length: [1,{"type":"or"}] is too short for a gate but is reported for its
// id.
TEST(ReadTree, EveryProblemFailsWithItsMessage) {
  struct Case {
    std::string text;
    // Text that the error must contain, not necessarily all of it, which lets a row cut a long
    // list of variants short.
    const char* message;
  };
  // Paths use field names and zero-based indexes, even for positional records. Reported lengths
  // count every element of a record, so ["H"] has length 1, but a vote array does not count its
  // name: ["vote"] has length 0 and ["vote",2,3] has length 2. A literal with a point or an
  // exponent is floating point even when its value is whole, so 2e3 is refused for u32 and shown
  // as 2000.0. Unlike the optional scalars, houses refuses null in both the keyed and the
  // positional form.
  const Case cases[] = {
      // The value as a whole.
      {R"("T")", R"(invalid type: string "T", expected struct Tree)"},
      {"null", "invalid type: null, expected struct Tree"},
      {"3", "invalid type: integer `3`, expected struct Tree"},
      // Missing keys, checked in field order after every key was examined.
      {R"({})", "missing field `top`"},
      {R"({"gates":[],"events":[]})", "missing field `top`"},
      {R"({"top":"T"})", "missing field `gates`"},
      {R"({"top":"T","gates":[]})", "missing field `events`"},
      {R"({"Top":"T","gates":[],"events":[]})", "missing field `top`"},
      // Keys in byte order: the wrong type of top comes before the missing gates...
      {R"({"top":1})", "top: invalid type: integer `1`, expected a string"},
      // ...and "events" < "gates" < "top".
      {R"({"top":1,"gates":2,"events":3})", "events: invalid type: integer `3`, expected a sequence"},
      {R"({"top":1,"gates":2})", "gates: invalid type: integer `2`, expected a sequence"},
      // Houses: null is not a list.
      {with_tree_key(R"("houses":null)"), "houses: invalid type: null, expected a sequence"},
      {with_tree_key(R"("houses":{})"), "houses: invalid type: map, expected a sequence"},
      {with_house(R"({"id":"H","state":1})"), "houses[0].state: invalid type: integer `1`, expected a boolean"},
      {with_house(R"({"id":"H","state":"true"})"), R"(houses[0].state: invalid type: string "true", expected a boolean)"},
      {with_house(R"({"id":"H","state":null})"), "houses[0].state: invalid type: null, expected a boolean"},
      {with_house(R"({"id":"H"})"), "houses[0]: missing field `state`"},
      {with_house(R"(["H"])"), "houses[0]: invalid length 1, expected struct HouseEvent with 2 elements"},
      {with_house(R"(["H",true,1])"), "houses[0]: invalid length 3, expected fewer elements in array"},
      {with_house("7"), "houses[0]: invalid type: integer `7`, expected struct HouseEvent"},
      // Doubles.
      {with_tree_key(R"("task_time":"8760")"), R"(task_time: invalid type: string "8760", expected f64)"},
      {with_tree_key(R"("task_time":true)"), "task_time: invalid type: boolean `true`, expected f64"},
      {with_event(R"({"id":"X","prob":[0.1]})"), "events[0].prob: invalid type: sequence, expected f64"},
      {with_event(R"({"id":"X","rate":{}})"), "events[0].rate: invalid type: map, expected f64"},
      {with_event(R"({"id":"X","dormancy":"a"})"), R"(events[0].dormancy: invalid type: string "a", expected f64)"},
      {with_event(R"({"prob":0.1})"), "events[0]: missing field `id`"},
      {with_event(R"({"id":null})"), "events[0].id: invalid type: null, expected a string"},
      {with_event(R"([])"), "events[0]: invalid length 0, expected struct BasicEvent with 4 elements"},
      {with_event(R"(["X",0.1,0.2,0.3,0.4])"), "events[0]: invalid length 5, expected fewer elements in array"},
      {with_event(R"("X")"), R"(events[0]: invalid type: string "X", expected struct BasicEvent)"},
      // Unsigned 32-bit integers: literals 0..4294967295 only.
      {with_tree_key(R"("mc_trials":200000.0)"), "mc_trials: invalid type: floating point `200000.0`, expected u32"},
      {with_tree_key(R"("mc_trials":2e3)"), "mc_trials: invalid type: floating point `2000.0`, expected u32"},
      {with_tree_key(R"("mc_trials":-1)"), "mc_trials: invalid value: integer `-1`, expected u32"},
      {with_tree_key(R"("mc_trials":4294967296)"), "mc_trials: invalid value: integer `4294967296`, expected u32"},
      {with_tree_key(R"("mc_trials":18446744073709551615)"), "mc_trials: invalid value: integer `18446744073709551615`, expected u32"},
      {with_tree_key(R"("mc_trials":"5")"), R"(mc_trials: invalid type: string "5", expected u32)"},
      // Gate types.
      {with_gate_type(R"({"type":"vote"})"), "gates[0].gate: missing field `k`"},
      {with_gate_type(R"({"type":"vote","k":null})"), "gates[0].gate.k: invalid type: null, expected u32"},
      {with_gate_type(R"({"type":"vote","k":2.0})"), "gates[0].gate.k: invalid type: floating point `2.0`, expected u32"},
      {with_gate_type(R"({"type":"vote","k":-1})"), "gates[0].gate.k: invalid value: integer `-1`, expected u32"},
      {with_gate_type(R"({"type":"AND"})"),
       "gates[0].gate.type: unknown variant `AND`, expected one of `and`, `or`, `vote`, `inhibit`, `pand`, `spare`, `seq`, `fdep`"},
      {with_gate_type(R"({"type":"Vote","k":2})"), "gates[0].gate.type: unknown variant `Vote`"},
      {with_gate_type(R"({"type":1})"), "gates[0].gate.type: invalid type: integer `1`, expected one of `and`, `or`"},
      {with_gate_type(R"({"kind":"and"})"), "gates[0].gate: missing field `type`"},
      {with_gate_type(R"({"and":null})"), "gates[0].gate: missing field `type`"},
      {with_gate_type(R"({})"), "gates[0].gate: missing field `type`"},
      {with_gate_type(R"("and")"), R"(gates[0].gate: invalid type: string "and", expected internally tagged enum GateType)"},
      {with_gate_type(R"(null)"), "gates[0].gate: invalid type: null, expected internally tagged enum GateType"},
      {with_gate_type(R"([])"), "gates[0].gate: invalid length 0, expected internally tagged enum GateType"},
      {with_gate_type(R"(["vote"])"), "gates[0].gate: invalid length 0, expected struct variant GateType::Vote with 1 element"},
      {with_gate_type(R"(["vote",2,3])"), "gates[0].gate: invalid length 2, expected struct variant GateType::Vote with 1 element"},
      {with_gate_type(R"(["vote",2.0])"), "gates[0].gate.k: invalid type: floating point `2.0`, expected u32"},
      {with_gate_type(R"(["xor"])"), "gates[0].gate.type: unknown variant `xor`"},
      // Gates.
      {R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"}}],"events":[]})", "gates[0]: missing field `inputs`"},
      {R"({"top":"T","gates":[{"id":"T","inputs":[]}],"events":[]})", "gates[0]: missing field `gate`"},
      {R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":null}],"events":[]})",
       "gates[0].inputs: invalid type: null, expected a sequence"},
      {R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":["A",5]}],"events":[]})",
       "gates[0].inputs[1]: invalid type: integer `5`, expected a string"},
      {R"({"top":"T","gates":[["T",{"type":"or"},["A"],"extra"]],"events":[]})",
       "gates[0]: invalid length 4, expected fewer elements in array"},
      {R"({"top":"T","gates":[["T",{"type":"or"}]],"events":[]})",
       "gates[0]: invalid length 2, expected struct Gate with 3 elements"},
      {R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":[]},true],"events":[]})",
       "gates[1]: invalid type: boolean `true`, expected struct Gate"},
      // In a positional record the elements are read before the length is judged.
      {R"({"top":"T","gates":[[1,{"type":"or"}]],"events":[]})", "gates[0].id: invalid type: integer `1`, expected a string"},
      // Solve method.
      {with_tree_key(R"("solve_method":"Monte_carlo")"),
       "solve_method: unknown variant `Monte_carlo`, expected one of `auto`, `exact`, `monte_carlo`"},
      {with_tree_key(R"("solve_method":"EXACT")"), "solve_method: unknown variant `EXACT`"},
      {with_tree_key(R"("solve_method":{"exact":1})"), "solve_method: invalid type: integer `1`, expected unit variant"},
      {with_tree_key(R"("solve_method":{})"), "solve_method: invalid value: map, expected map with a single key"},
      {with_tree_key(R"("solve_method":{"exact":null,"auto":null})"), "solve_method: invalid value: map, expected map with a single key"},
      {with_tree_key(R"("solve_method":{"fast":null})"), "solve_method: unknown variant `fast`"},
      {with_tree_key(R"("solve_method":3)"), "solve_method: invalid type: integer `3`, expected one of `auto`, `exact`, `monte_carlo`"},
      // Positional tree.
      {R"(["T",[]])", "invalid length 2, expected struct Tree with 7 elements"},
      {R"([])", "invalid length 0, expected struct Tree with 7 elements"},
      {R"(["T",[],[],[],null,null,null,1])", "invalid length 8, expected fewer elements in array"},
      {R"(["T",[],[],null])", "houses: invalid type: null, expected a sequence"},
      {R"([1])", "top: invalid type: integer `1`, expected a string"},
      // The text itself.
      {"", "empty input"},
      {R"({"top":"T","gates":[],"events":[],"top":"U"})", "duplicate key \"top\""},
      {with_tree_key(R"("task_time":1e400)"), "number too large for a double"},
  };
  for (const Case& c : cases) {
    const std::string error = read_error(c.text);
    // Input, actual message and wanted message are all printed, since this loop sets no trace to
    // identify the row.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << "\n  got: " << error
                                                        << "\n  want: " << c.message;
  }
}

// The cast stores mc_trials as a signed integer, whereas the nlohmann parser stores a non-negative
// literal as unsigned. A reader that accepted just the unsigned kind would pass the text tests and
// fail here.
TEST(ReadTree, ValueWithoutText) {
  // read_tree takes a value built in memory too, for example with positive signed integers.
  nlohmann::json v = {{"top", "T"}, {"gates", nlohmann::json::array()}, {"events", nlohmann::json::array()},
                      {"mc_trials", static_cast<std::int64_t>(7)}};
  std::string error;
  const auto t = read_tree(v, &error);
  ASSERT_TRUE(t) << error;
  EXPECT_EQ(t->mc_trials, 7u);
  // A default-constructed json is null, so reading fails, and the failing path must cope with
  // having no string to write to.
  EXPECT_FALSE(read_tree(nlohmann::json(), nullptr));  // no message wanted
}

// A single gate with 100000 inputs makes the text long while its nesting stays shallow.
TEST(ReadTree, WideAndLongListsRead) {
  std::string text = R"({"top":"T","gates":[{"id":"T","gate":{"type":"or"},"inputs":[)";
  // The comma goes before each id except the first, giving "X0" and then ,"X1", so the array has
  // no trailing comma.
  for (int i = 0; i < 100000; ++i) text += (i ? ",\"X" : "\"X") + std::to_string(i) + "\"";
  text += R"(]}],"events":[]})";
  const Tree t = read_ok(text);
  ASSERT_EQ(t.gates.size(), 1u);
  EXPECT_EQ(t.gates[0].inputs.size(), 100000u);
  // The loop stops at i = 99999, so finding that id at the back, together with the size, shows
  // that the list was not cut off.
  EXPECT_EQ(t.gates[0].inputs.back(), "X99999");
}

}  // namespace
}  // namespace tovra
