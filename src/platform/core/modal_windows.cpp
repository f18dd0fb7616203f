/*
 * Keeps one count of the living ModalWindowScope objects and tells the registered observers when
 * it leaves zero or returns to it. Scopes nested in between notify nobody, and the count is
 * already updated when the observers run.
 */
#include "platform/core/modal_windows.h"

#include <map>

namespace tarnix::platform {

namespace {

int modalWindowDepth = 0;
uint64_t lastModalObserverToken = 0;

std::map<uint64_t, std::function<void(bool)>>& modalWindowObservers() {
    static std::map<uint64_t, std::function<void(bool)>> observers;
    return observers;
}

void notifyModalWindowObservers(bool open) {
    // A copy: an observer may remove itself or others.
    const auto observers = modalWindowObservers();
    // The live map is asked again before each call, so an observer removed earlier in this round
    // is skipped; one added during the round waits for the next change.
    for (const auto& [token, observer] : observers)
        if (modalWindowObservers().contains(token)) observer(open);
}

}  // namespace

ModalWindowScope::ModalWindowScope() {
    if (++modalWindowDepth == 1) notifyModalWindowObservers(true);
}

ModalWindowScope::~ModalWindowScope() {
    if (--modalWindowDepth == 0) notifyModalWindowObservers(false);
}

bool isModalWindowOpen() {
    return modalWindowDepth > 0;
}

uint64_t addModalWindowObserver(std::function<void(bool open)> observer) {
    const uint64_t token = ++lastModalObserverToken;
    modalWindowObservers().emplace(token, std::move(observer));
    return token;
}

void removeModalWindowObserver(uint64_t token) {
    modalWindowObservers().erase(token);
}

}  // namespace tarnix::platform
