#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace quarrow::commands {

// The process environment as a command body may see it, so that a test build can set it.
class Environment {
public:
    virtual ~Environment() = default;
    // The variable's value when it is set and valid UTF-8; nothing otherwise.
    virtual std::optional<std::string> variable(std::string_view name) const = 0;
};

// The variables the program reads: where the papers folder is, and which client's engagement
// opens at launch.
namespace environment_variables {
inline constexpr std::string_view papers_root = "ZELVIK_PAPERS_ROOT";
inline constexpr std::string_view engagement_client = "ZELVIK_ENGAGEMENT_CLIENT";
inline constexpr std::string_view engagement_year_end = "ZELVIK_ENGAGEMENT_YEAR_END";
inline constexpr std::string_view local_app_data = "LOCALAPPDATA";
}  // namespace environment_variables

// The environment the process was started with.
class ProcessEnvironment final : public Environment {
public:
    std::optional<std::string> variable(std::string_view name) const override;
};

}  // namespace quarrow::commands
