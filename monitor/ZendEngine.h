// The Engine of the real interpreter: the monitor's questions answered
// from the frame the hooks hand it (State::frame) and the engine's tables.
#pragma once

#include "Engine.h"

namespace vantrel::zend {

class ZendEngine final : public Engine {
 public:
  std::unique_ptr<Value> evaluate(std::string_view expression) override;
  void execute(std::string_view code) override;
  void collectWatches(std::vector<Watch>& out) override;
  bool collectLocals(std::vector<std::string>& out) override;
  std::int32_t callDepth() const override;
  std::int32_t generatorLevels() const override;
  const void* fiber() const override;
  bool resumedBy(const void* fiber, const void* by) const override;
  void countCalls(bool on) override;
};

}  // namespace vantrel::zend
