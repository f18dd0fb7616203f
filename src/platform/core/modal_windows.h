#pragma once
// tarnix's own modal windows (the save dialog, alerts) while they run. Whatever holds keys of
// the whole display (a scrolling capture's Return and Escape) lets them go while one is up, so
// that the keys reach the modal window, and takes them again when the last one closes.
// Main thread only.

#include <cstdint>
#include <functional>

namespace tarnix::platform {

// Counts one modal window from construction to destruction.
class ModalWindowScope {
  public:
    ModalWindowScope();
    ~ModalWindowScope();
    ModalWindowScope(const ModalWindowScope&) = delete;
    ModalWindowScope& operator=(const ModalWindowScope&) = delete;
};

bool isModalWindowOpen();

// The observer hears true when the first modal window opens and false when the last closes.
uint64_t addModalWindowObserver(std::function<void(bool open)> observer);
void removeModalWindowObserver(uint64_t token);

}  // namespace tarnix::platform
