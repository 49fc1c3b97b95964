// The Engine of the real interpreter: the monitor's questions answered
// from the frame the hooks hand it (State::frame) and the engine's tables.
#pragma once

extern "C" {
#include "php.h"
}

#include "Engine.h"
#include "ZendReads.h"

namespace vantrel::zend {

class ZendEngine final : public Engine {
 public:
  std::unique_ptr<Value> read(const Watch& watch) override;
  std::unique_ptr<Value> evaluate(std::string_view expression) override;
  void execute(std::string_view code) override;
  bool evaluationFailed() const override { return evaluationFailed_; }
  std::string evaluationFailure() const override { return evaluationFailure_; }
  void collectWatches(std::vector<Watch>& out) override;
  bool collectLocals(std::vector<std::string>& out) override;
  void collectVariables(std::vector<std::string>& out) override;
  void collectConstants(std::vector<Member>& out) override;
  void collectGlobals(std::vector<std::string>& out) override;
  std::unique_ptr<Value> classStatics(std::string_view className) override;
  void codeRanges(const std::string& realPath, std::vector<CodeRange>& out) override;
  bool evaluatedSource(std::string_view name, std::string& out) override;
  bool collectTopLevelVariables(std::vector<std::string>& out) override;
  std::int32_t callDepth() const override;
  std::size_t collectFrames(std::vector<Frame>& out, std::size_t limit, std::size_t countLimit) override;
  bool selectFrame(std::size_t index) override;
  std::unique_ptr<Condition> compileCondition(std::string_view expression, std::string& error) override;
  bool integerVariable(std::string_view name, std::int64_t& out) override;
  Verdict testCondition(Condition& condition) override;
  bool decideCondition(Condition& condition, bool& holds) override;

 private:
  FrameReads reads_;  // forgotten at every stop's first question, its watches
  // The scope of evaluations: the selected frame, else the stopped one.
  zend_execute_data* scope() const;
  zend_execute_data* selected_ = nullptr;  // a caller's frame chosen by selectFrame
  bool evaluationFailed_ = false;
  std::string evaluationFailure_;
};

}  // namespace vantrel::zend
