#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <utility>

namespace kavori::testing {

// The answers a scripted double gives, one per call in order: queued ahead,
// each a value, a failure or a function of the call's arguments; once the
// queue is empty, the fallback answers.
template <class Result, class... Args>
class ScriptedAnswers {
 public:
  using Answer = std::function<Result(const Args&...)>;

  explicit ScriptedAnswers(Answer fallback) : fallback_(std::move(fallback)) {}

  void queue(Answer answer) { queued_.push_back(std::move(answer)); }
  void queueValue(Result value) {
    queue([value = std::move(value)](const Args&...) { return value; });
  }
  void queueFailure(std::exception_ptr error) {
    queue([error](const Args&...) -> Result { std::rethrow_exception(error); });
  }
  template <class E>
  void queueFailure(E error) {
    queueFailure(std::make_exception_ptr(std::move(error)));
  }
  // Makes every later call of an empty queue answer this way.
  void setFallback(Answer fallback) { fallback_ = std::move(fallback); }

  std::size_t queued() const { return queued_.size(); }

  // The next answer for a call with these arguments (or its failure).
  Result answer(const Args&... args) {
    if (queued_.empty()) return fallback_(args...);
    Answer next = std::move(queued_.front());
    queued_.pop_front();
    return next(args...);
  }

 private:
  Answer fallback_;
  std::deque<Answer> queued_;
};

}  // namespace kavori::testing
