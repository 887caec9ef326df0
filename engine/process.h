// The process view of one fault tree: the derivation table of a static tree's exact solution,
// the Markov chain of a dynamic tree (first 500 states, transitions among them, per-level
// summary), or the reason why neither can be shown; and its compact JSON form. Needs
// validation, the BDD operations, the Markov chain and the result writer. Never falls back to
// Monte Carlo and keeps nothing of the tree: every row owns copies of its ids.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/model.h"
#include "engine/results.h"
#include "engine/validation_error.h"

namespace tovra::process {

struct EventProb {
  std::string id;
  std::optional<double> rate;
  std::optional<double> prob_input;
  double q = 0;  // the probability used for the event
  bool operator==(const EventProb&) const = default;
};

struct CutSetProb {
  std::vector<std::string> events;
  double probability = 0;
  double contribution = 0;
  bool operator==(const CutSetProb&) const = default;
};

struct ProcessState {
  std::uint64_t index = 0;
  std::vector<std::string> failed_events;  // `events` order
  bool is_initial = false;
  bool is_top_failed = false;
  bool is_absorbing = false;
  bool operator==(const ProcessState&) const = default;
};

struct ProcessTransition {
  std::uint64_t from = 0;
  std::uint64_t to = 0;
  std::string event;
  double rate = 0;
  bool operator==(const ProcessTransition&) const = default;
};

struct ProcessLevel {
  std::uint64_t failed_count = 0;
  std::uint64_t states = 0;
  std::uint64_t top_failed_states = 0;
  std::uint64_t out_transitions = 0;
  bool operator==(const ProcessLevel&) const = default;
};

struct StaticTrace {
  std::vector<EventProb> event_probs;
  std::vector<CutSetProb> cut_sets;  // by descending probability
  std::optional<double> task_time;
  double top_exact = 0;
  double top_rare_event = 0;
  double top_upper_bound = 0;
  Mttf mttf;
  std::string method;
};

struct DynamicTrace {
  std::vector<ProcessState> states;  // at most max_states, in state-index order
  std::vector<ProcessTransition> transitions;
  double lambda = 0;
  double task_time = 0;
  double top_probability = 0;
  Mttf mttf;
  std::uint64_t total_states = 0;
  bool truncated = false;
  std::vector<ProcessLevel> levels;  // every state of the chain, by ascending failed count
  std::string method;
};

struct NotAvailable {
  std::string reason;
};

using ProcessTrace = std::variant<StaticTrace, DynamicTrace, NotAvailable>;

// The texts of the view, as the front-end shows them.
inline constexpr const char* kStaticMethod = "BDD 精确 + 割集近似对照";
inline constexpr const char* kDynamicMethod = "整树 CTMC + uniformization（Fox-Glynn）";
inline constexpr const char* kReasonMonteCarloDynamic =
    "本次采用蒙特卡洛（轨迹采样）求解，无解析 CTMC 过程；切换到精确/自动求解可查看。";
inline constexpr const char* kReasonMonteCarloStatic =
    "本次采用蒙特卡洛（轨迹采样）求解，无解析割集推导；切换到精确/自动求解可查看。";
inline constexpr const char* kReasonMissingProb = "有基本事件未设概率，无法求解";
inline constexpr const char* kReasonTooManyStates = "状态过多，改用蒙特卡洛近似，无解析过程";
// "割集过多（{count}），无法展示推导"; the saturated count 18446744073709551615 stands for any
// number that large or larger and is written "≥18446744073709551615".
std::string too_many_cut_sets_reason(std::uint64_t count);

inline constexpr std::size_t kMaxListedStates = 500;


// Validation, then by method and tree kind: the Monte Carlo reasons, the missing-data reason,
// the dynamic chain (states cut at 500), or the static derivation.
Outcome<ProcessTrace> analyze_process(const Tree& tree);

// The dynamic variant for a valid dynamic tree. No trace (std::nullopt inside the result) when
// the chain exceeds its limits; [missing_task_time] without a positive task time.
Outcome<std::optional<DynamicTrace>> analyze_process_states(const Tree& tree, std::size_t max_states);

// The static variant for a valid static tree whose events all have data.
ProcessTrace analyze_static_process(const Tree& tree);

// Compact JSON, keys in field order, first key `kind`.
std::string to_json(const ProcessTrace& trace);

}  // namespace tovra::process
