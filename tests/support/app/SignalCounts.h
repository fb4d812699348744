#pragma once
// A count of every signal an object emits, for checking which signals a step fired (and which it did not).

#include <QMetaMethod>
#include <QObject>
#include <QSignalSpy>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace PlivonTest {

/// Signal name without "Changed" → emissions since the last take; signals that did not fire are left out, so one
/// comparison checks every signal, the silent ones included.
using Counts = std::map<std::string, int>;

class SignalCounts {
public:
    /// Watches every signal the object's own class declares (and nothing else from now on).
    void watch(const QObject& object)
    {
        spies_.clear();
        const QMetaObject* meta = object.metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal) {
                continue;
            }
            std::string name = method.name().toStdString();
            const std::string suffix = "Changed";
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
                name.resize(name.size() - suffix.size());
            }
            spies_.emplace_back(name, std::make_unique<QSignalSpy>(&object, method));
        }
    }

    /// The counts since the last call.
    Counts take()
    {
        Counts counts;
        for (auto& [name, spy] : spies_) {
            if (spy->count() > 0) {
                counts[name] = static_cast<int>(spy->count());
            }
            spy->clear();
        }
        return counts;
    }

private:
    std::vector<std::pair<std::string, std::unique_ptr<QSignalSpy>>> spies_;
};

} // namespace PlivonTest
