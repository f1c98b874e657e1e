// Runs a step when the scope it guards ends, however it ends: for clean-ups that need no
// state of their own beyond what the step captures.
#pragma once

#include <utility>

namespace quorvel {

template <typename Step> class ScopeExit {
public:
    explicit ScopeExit(Step step) : step_(std::move(step)) {}
    ~ScopeExit() { step_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Step step_;
};

} // namespace quorvel
