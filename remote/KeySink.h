// Where synthesised keys go: the system form hands all events of one key
// name to one SendInput call; tests put a recorder in its place.
#pragma once
#include <windows.h>

#include <vector>

#include "KeyTables.h"

class IKeySink {
public:
    virtual ~IKeySink() = default;
    // withExtraInfo: the events carry the thread's message extra information.
    virtual void Send(const std::vector<tvx::HidKeyEvent>& events, bool withExtraInfo) = 0;
};

class CSystemKeySink : public IKeySink {
public:
    void Send(const std::vector<tvx::HidKeyEvent>& events, bool withExtraInfo) override;
};
