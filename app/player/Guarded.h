#pragma once

#include "core/CoreException.h"

#include <optional>
#include <type_traits>
#include <utility>

// Runs a group of library calls on the target, when there is one. A CoreException ends the group and
// goes to `failed`; other exceptions pass. The result is the action's result, or none when nothing ran
// or it failed; for an action without a result, whether it ran to its end.
template <typename Target, typename Action, typename Failed>
auto guarded(Target* target, Action&& action, Failed&& failed) {
    using Result = std::invoke_result_t<Action, Target&>;
    if constexpr (std::is_void_v<Result>) {
        if (target == nullptr) {
            return false;
        }
        try {
            std::forward<Action>(action)(*target);
            return true;
        } catch (const CoreException& e) {
            failed(e);
            return false;
        }
    } else {
        if (target == nullptr) {
            return std::optional<Result>();
        }
        try {
            return std::optional<Result>(std::forward<Action>(action)(*target));
        } catch (const CoreException& e) {
            failed(e);
            return std::optional<Result>();
        }
    }
}
