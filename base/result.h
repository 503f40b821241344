#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace brevora {

// Why something could not be done: a stable code that programs, scripts and stores may
// keep ("store_busy"), and the words a person reads. A code never changes once given out;
// words may be reworded.
struct Failure {
    std::string code;
    std::string words;
};

// A value, or the failure that stopped it: what a step that can fail at run time returns
// instead of throwing, or writing an error through a parameter.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : value_(std::move(value)) {}            // NOLINT: a value converts implicitly
    Result(Failure failure) : value_(std::move(failure)) {}  // NOLINT: so does a failure

    explicit operator bool() const { return std::holds_alternative<T>(value_); }
    T& operator*() {
        assert(*this && "the value of a failed result");
        return std::get<T>(value_);
    }
    const T& operator*() const {
        assert(*this && "the value of a failed result");
        return std::get<T>(value_);
    }
    T* operator->() { return &**this; }
    const T* operator->() const { return &**this; }
    const Failure& failure() const {
        assert(!*this && "the failure of a result that holds a value");
        return std::get<Failure>(value_);
    }

private:
    std::variant<T, Failure> value_;
};

// A step that gives nothing back when it succeeds: `return {};`, or the failure.
template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)) {}  // NOLINT: a failure converts

    explicit operator bool() const { return !failure_.has_value(); }
    const Failure& failure() const {
        assert(failure_ && "the failure of a result that succeeded");
        return *failure_;
    }

private:
    std::optional<Failure> failure_;
};

}  // namespace brevora
