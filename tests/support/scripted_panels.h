// A file-panel host that answers every panel with what the test set and
// records what each panel asked; installed for the fixture's lifetime.
#pragma once

#include "model/FilePanels.h"

#include <memory>
#include <vector>

namespace panels_test {

struct ScriptedPanels : FilePanelHost {
    QStringList answer; // empty: the operator cancels
    std::vector<PanelRequest> asked;
    QStringList run(const PanelRequest& r) override
    {
        asked.push_back(r);
        return answer;
    }
};

// Puts a scripted host in place and the previous one back when it goes.
class ScriptedPanelScope {
public:
    ScriptedPanelScope() : before_(setFilePanelHost(panels_)) {}
    ~ScriptedPanelScope() { setFilePanelHost(before_); }
    ScriptedPanelScope(const ScriptedPanelScope&) = delete;
    ScriptedPanelScope& operator=(const ScriptedPanelScope&) = delete;
    ScriptedPanels& operator*() const { return *panels_; }
    ScriptedPanels* operator->() const { return panels_.get(); }

private:
    std::shared_ptr<ScriptedPanels> panels_ = std::make_shared<ScriptedPanels>();
    std::shared_ptr<FilePanelHost> before_;
};

} // namespace panels_test
