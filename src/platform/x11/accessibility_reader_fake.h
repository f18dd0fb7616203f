/*
 * Answers accessibility queries from maps and lists that a test fills in directly. An element
 * carries just a node number, and each query looks that number up in `nodes` again, so a change to
 * a node shows in elements handed out earlier. Every overridden query goes through enter() once,
 * which counts it and applies the delay before the answer is worked out. The mutex covers the
 * counter alone, so the test must not change the public data while another thread is querying.
 */
#pragma once
// An accessibility tree made by a test: elements are numbered nodes with the attributes set on
// them; a point is answered by the first hit rectangle that contains it. Calls are counted;
// `delay` makes every call sleep (for deadline tests); none of it needs a bus.

#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/x11/accessibility_reader.h"

namespace tarnix::platform {

class AccessibilityReaderFake final : public AccessibilityReader {
  public:
    struct Node {
        // An attribute left unset is answered with nullopt, the same answer as for a node number
        // missing from `nodes`.
        std::optional<int> parent;
        std::optional<int> verticalScrollBar;
        std::optional<double> minimum, maximum, value;
        std::optional<bool> enabled;
        std::optional<Point> position;  // root-window pixels
        std::optional<Size> size;
        bool refusesTimeout = false;
    };
    struct Hit {
        Rect rootPixels;  // x, y of the top-left corner, y down
        int node = 0;
    };

    std::map<int32_t, int> applications;  // process -> application node
    std::map<int, Node> nodes;
    std::vector<Hit> hits;  // searched in order
    std::chrono::milliseconds delay{0};

    // Makes a new handle on each call, so two elements for one node are equal through
    // NodeHandle::sameElement() and not by address. The number need not exist in `nodes`; reads on
    // such an element give nullopt.
    static AccessibleElement element(int node) {
        return AccessibleElement(std::make_shared<NodeHandle>(node));
    }
    // The cast is unchecked: the element must have been made by element().
    static int nodeOf(const AccessibleElement& element) {
        return static_cast<const NodeHandle&>(element.handle()).node;
    }
    int callCount() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    std::optional<AccessibleElement> applicationElement(int32_t pid) override {
        enter();
        auto it = applications.find(pid);
        if (it == applications.end()) return std::nullopt;
        return element(it->second);
    }
    // The timeout value is ignored; an unknown node answers false, just like one that refuses.
    bool setMessagingTimeout(const AccessibleElement& e, double) override {
        enter();
        auto n = find(e);
        return n && !n->refusesTimeout;
    }
    std::optional<AccessibleElement> elementAtPoint(const AccessibleElement&, Point p) override {
        enter();
        for (const Hit& hit : hits) {
            const Rect& r = hit.rootPixels;
            // The right and bottom edges are outside: an origin of (10, 20) with size 100 x 50
            // takes x from 10 up to but not including 110, and y from 20 up to but not including
            // 70. Adjoining rectangles therefore never share a point.
            if (p.x >= r.origin.x && p.x < r.origin.x + r.size.width && p.y >= r.origin.y &&
                p.y < r.origin.y + r.size.height)
                return element(hit.node);
        }
        return std::nullopt;
    }
    std::optional<AccessibleElement> parent(const AccessibleElement& e) override {
        return related(e, &Node::parent);
    }
    std::optional<AccessibleElement> verticalScrollBar(const AccessibleElement& e) override {
        return related(e, &Node::verticalScrollBar);
    }
    std::optional<double> minimumValue(const AccessibleElement& e) override {
        return read(e, &Node::minimum);
    }
    std::optional<double> maximumValue(const AccessibleElement& e) override {
        return read(e, &Node::maximum);
    }
    std::optional<double> currentValue(const AccessibleElement& e) override { return read(e, &Node::value); }
    std::optional<bool> isEnabled(const AccessibleElement& e) override { return read(e, &Node::enabled); }
    std::optional<Point> position(const AccessibleElement& e) override { return read(e, &Node::position); }
    std::optional<Size> size(const AccessibleElement& e) override { return read(e, &Node::size); }

  private:
    struct NodeHandle final : AccessibleElement::Handle {
        explicit NodeHandle(int n) : node(n) {}
        int node;
        bool sameElement(const Handle& other) const override {
            auto* o = dynamic_cast<const NodeHandle*>(&other);
            return o != nullptr && o->node == node;
        }
        size_t hash() const override { return std::hash<int>()(node); }
    };

    // The count rises before the sleep, so a call still waiting is already counted. The sleep is
    // outside the lock, so callCount() and other calls are not held up by it.
    void enter() {
        {
            std::lock_guard lock(mutex_);
            ++calls_;
        }
        if (delay.count() > 0) std::this_thread::sleep_for(delay);
    }
    const Node* find(const AccessibleElement& e) const {
        auto it = nodes.find(nodeOf(e));
        return it == nodes.end() ? nullptr : &it->second;
    }
    // Follows a link to another node. The target is not looked up here, so a link to a missing
    // node still gives an element.
    std::optional<AccessibleElement> related(const AccessibleElement& e, std::optional<int> Node::*field) {
        enter();
        const Node* n = find(e);
        if (!n || !(n->*field)) return std::nullopt;
        return element(*(n->*field));
    }
    template <typename T>
    std::optional<T> read(const AccessibleElement& e, std::optional<T> Node::*field) {
        enter();
        const Node* n = find(e);
        return n ? n->*field : std::nullopt;
    }

    mutable std::mutex mutex_;
    int calls_ = 0;
};

}  // namespace tarnix::platform
