// The settings dialog: the HTTP proxy and the three frame-change actions.
// Made once, then only hidden and shown; the main window quits it. It
// shows centred over its main window and names the instance in its title.
#pragma once

#include <String.h>

#include "LytWindow.h"

class BCheckBox;
class BFilePanel;
class BMessenger;

namespace lyt {
class BButton;
class BCheckBox;
class BTextControl;
} // namespace lyt

class ConfigWin : public lyt::Window {
public:
    ConfigWin(BMessenger* target, BMessage* message);
    ~ConfigWin() override;

    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;
    void Show() override;

    void ReadConfig();
    void SetConfig(bool persistent);
    void EnableDisableControls();

    // For tests.
    BCheckBox* ProxyEnable() const { return fProxyEnable; }
    lyt::BTextControl* ProxyHost() const { return fProxyHost; }
    lyt::BTextControl* ProxyPort() const { return fProxyPort; }
    lyt::BCheckBox* PlayAlarm() const { return fPlayAlarm; }
    lyt::BCheckBox* SaveEnable() const { return fSaveEnable; }
    lyt::BTextControl* SavePath() const { return fSavePath; }
    lyt::BButton* SaveBrowse() const { return fSaveBrowse; }
    lyt::BCheckBox* RunFileEnable() const { return fRunFileEnable; }
    lyt::BTextControl* RunFileName() const { return fRunFileName; }
    lyt::BButton* RunFileBrowse() const { return fRunFileBrowse; }
    lyt::BCheckBox* NotifyEnable() const { return fNotifyEnable; }
    lyt::BTextControl* QuietTime() const { return fQuietTime; }
    lyt::BCheckBox* UpperEnable() const { return fUpperEnable; }
    lyt::BTextControl* UpperLimit() const { return fUpperLimit; }
    BFilePanel* SavePanel() const { return fSavePanel; }
    BFilePanel* RunPanel() const { return fRunPanel; }

    // The dialog's title for the main window it belongs to.
    static BString _TitleFor(const BWindow* main);

private:
    BWindow* _MainWindow() const;
    void _Browse(BFilePanel** panel, uint32 what, lyt::BTextControl* field, uint32 flavors);
    void _PanelChose(BMessage* message, lyt::BTextControl* field, bool asCommand);

    BMessenger* fMessenger;
    BMessage* fMessage;
    BFilePanel* fSavePanel;
    BFilePanel* fRunPanel;
    BCheckBox* fProxyEnable;
    lyt::BTextControl* fProxyHost;
    lyt::BTextControl* fProxyPort;
    lyt::BCheckBox* fPlayAlarm;
    lyt::BCheckBox* fSaveEnable;
    lyt::BTextControl* fSavePath;
    lyt::BButton* fSaveBrowse;
    lyt::BCheckBox* fRunFileEnable;
    lyt::BTextControl* fRunFileName;
    lyt::BButton* fRunFileBrowse;
    lyt::BCheckBox* fNotifyEnable;
    lyt::BTextControl* fQuietTime;
    lyt::BCheckBox* fUpperEnable;
    lyt::BTextControl* fUpperLimit;
};
