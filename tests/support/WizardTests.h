// The registry of the wizard's test classes; each file adds its own.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace quillon::wizardtest {

using TestClasses = std::vector<std::pair<const char*, std::function<std::unique_ptr<QObject>()>>>;

inline TestClasses& testClasses() {
    static TestClasses classes;
    return classes;
}

struct RegisterTests {
    RegisterTests(const char* name, std::function<std::unique_ptr<QObject>()> make) {
        testClasses().emplace_back(name, std::move(make));
    }
};

}  // namespace quillon::wizardtest

#define QUILLON_WIZARD_TEST(Class) \
    static const ::quillon::wizardtest::RegisterTests registered##Class(#Class, [] { return std::make_unique<Class>(); })
