// Semantic versions (SemVer 2.0.0) as the update check reads and orders them. Needs nothing.
// Never accepts a near miss: 1.10, 1.2.3.4, leading zeros in numbers and empty identifiers are
// refused.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovra::update {

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers; empty for a release
  std::vector<std::string> build;  // build metadata identifiers

  // Precedence of SemVer 2.0.0 (numbers, then pre-release, a pre-release before its release),
  // then the build metadata as a last tie-break: none before some, then identifier by
  // identifier (numeric ones by value and before alphanumeric ones, which compare as ASCII).
  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const = default;

  std::string text() const;  // major.minor.patch[-pre][+build]
};

std::optional<SemVer> parse_semver(std::string_view text);

// For comparing versions written by people: white space (Unicode) trimmed at both ends, then
// every leading lower-case "v" removed ("vv1.2.0" gives "1.2.0"; an upper-case "V" stays).
std::string normalise_version(std::string_view text);

}  // namespace tovra::update
