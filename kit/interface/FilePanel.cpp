/*
 * Builds the file panel's window and turns clicks, keys and typed paths into a message for a
 * target. SetFolder stores the folder and fills the path field, Refresh reads the disk into
 * fEntries, and the list view draws and selects by row index into that vector without keeping a
 * copy. Rows, the Open button and the path field lead to Choose, which sends "refs", or to the
 * save branch of OpenPressed, which sends a folder and a name. Apart from construction and
 * destruction, the BFilePanel methods lock the window before they touch its fields, since they may
 * run on another thread than the window's.
 */
#include "FilePanel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include <AppDefs.h>
#include <Application.h>
#include <Button.h>
#include <Directory.h>
#include <Entry.h>
#include <Font.h>
#include <Message.h>
#include <Path.h>
#include <TextControl.h>
#include <TextView.h>
#include <Window.h>

#include "ControlLook.h"

namespace kit
{

namespace
{

enum {
    kMsgOpen = '_kFO',
    kMsgCancel = '_kFC',
    kMsgPath = '_kFP',
};

// Unscaled pixels: uses pass it through kit::scaled, so at a scale of 2 the margin is 16.
const float kMargin = 8;

struct PanelEntry {
    std::string name; // ".." for the parent folder
    std::string path;
    // Also true for a link that leads to a folder, and for "..".
    bool directory;
    // Whether the row itself may be sent to the target; a folder that may not can still be
    // entered.
    bool chooseable;
};

std::string home_folder()
{
    // An empty HOME counts as unset, so the result is never an empty string.
    const char* home = getenv("HOME");
    return home != NULL && home[0] != '\0' ? home : "/";
}

std::string parent_of(const std::string& path)
{
    // The root is its own parent; an empty path is caught here too, before the size arithmetic
    // below.
    if (path == "/" || path.empty())
        return "/";
    // Starting at the last character but one steps over a trailing slash: both "/a/b" and "/a/b/"
    // give "/a". For a single character the start wraps to a huge value, which just searches the
    // whole string.
    size_t slash = path.find_last_of('/', path.size() - 2);
    // A slash at 0 means the parent is the root, where the substr below would give an empty
    // string.
    if (slash == std::string::npos || slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string join(const std::string& folder, const std::string& name)
{
    // The root already ends in a slash, so "/" and "etc" must give "/etc" and not "//etc"; paths
    // are compared as strings later.
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool is_directory(const std::string& path)
{
    // The true follows links, so a link to a folder counts as a folder and a broken link does not.
    BEntry entry(path.c_str(), true);
    return entry.Exists() && entry.IsDirectory();
}

} // namespace

class FilePanelList;

// The panel's window and its state. The list view reads fEntries through a pointer back to this
// object, so code that refills fEntries must also settle the list's selection, as Refresh does.
class FilePanelWindow : public BWindow
{
public:
    FilePanelWindow(file_panel_mode mode, uint32 flavors, bool hideWhenDone);

    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;

    void SetFolder(const std::string& path);
    void Refresh();
    void ActivateRow(int32 row); // Enter or a double click on a row
    void OpenPressed();
    // The path in the field: enter is true for Enter (or Open) pressed there.
    void TypedPath(bool enter);
    void GoUp();
    void Choose(const std::string& path);

    file_panel_mode fMode;
    uint32 fFlavors;
    bool fHideWhenDone;
    // Starts as the application's messenger; the panel replaces it when given a target.
    BMessenger fTarget;
    // The template that is copied for sending. BFilePanel deletes it, not this window; NULL
    // selects the default message.
    BMessage* fMessage = NULL;
    // Without a trailing slash except for the root; SetFolder keeps it so, and GoUp and TypedPath
    // rely on it when they compare paths.
    std::string fFolder;
    // Rebuilt by Refresh, so references and row numbers into it do not outlive a change of folder.
    std::vector<PanelEntry> fEntries;
    FilePanelList* fList;
    BTextControl* fPath;
    // Stays NULL unless this is a save panel.
    BTextControl* fName = NULL;
    BButton* fOpen;
    BButton* fCancel;
};

// The folder's entries, one row each, with the keyboard and the mouse.
class FilePanelList : public BView
{
public:
    FilePanelList(BRect frame, FilePanelWindow* panel)
        : BView(frame, "entries", B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS),
          fPanel(panel)
    {
        SetViewColor(ui_color(B_LIST_BACKGROUND_COLOR));
        SetLowColor(ui_color(B_LIST_BACKGROUND_COLOR));
    }

    float RowHeight() const { return kit::look::LineHeight(this) + kit::scaled(4); }
    BRect Inner() const
    {
        // Inside the field's frame: two rings.
        return Bounds().InsetByCopy(2 * kit::look::Thickness(), 2 * kit::look::Thickness());
    }
    int32 VisibleRows() const
    {
        // BRect's Height is one less than the pixels it covers, hence the + 1: 200 pixels report
        // 199, and with rows of 20 that must give 10, not 9. Counts whole rows, and at least one,
        // so paging still moves in a tiny window.
        return std::max<int32>(1, (int32)((Inner().Height() + 1) / RowHeight()));
    }
    BRect RowFrame(int32 row) const
    {
        BRect in = Inner();
        // Rows are placed relative to fTop, the first row shown; the row after the last whole one
        // may reach past the bottom and relies on Draw's clipping.
        float top = in.top + (row - fTop) * RowHeight();
        float right = HasBar() ? BarFrame().left - 2 * kit::look::Thickness() : in.right;
        return BRect(in.left, top, right, top + RowHeight() - 1);
    }
    // A scroll bar along the right side, when the rows do not all fit: a
    // track to click for a page, and a thumb to drag.
    float BarWidth() const { return std::ceil(RowHeight() * 0.6f); }
    bool HasBar() const { return (int32)fPanel->fEntries.size() > VisibleRows(); }
    BRect BarFrame() const
    {
        BRect in = Inner();
        // Both edges of a BRect are inside it, so the + 1 makes the bar exactly BarWidth pixels
        // wide.
        return BRect(in.right - BarWidth() + 1, in.top, in.right, in.bottom);
    }
    int32 MaxTop() const
    {
        // The largest first row that still fills the view: 40 entries with 10 visible give 30.
        // Zero when all rows fit.
        return std::max<int32>(0, (int32)fPanel->fEntries.size() - VisibleRows());
    }
    float ThumbLength() const
    {
        BRect bar = BarFrame();
        float h = bar.Height() + 1;
        float n = std::max<float>(1, (float)fPanel->fEntries.size());
        // The thumb takes the visible share of the track: 200 pixels with 10 of 40 rows visible
        // give 50. The minimum of one and a half bar widths keeps it large enough to grab in a
        // long list, and the track's own height limits it.
        return std::min(h, std::max(BarWidth() * 1.5f, std::floor(h * VisibleRows() / n)));
    }
    BRect ThumbFrame() const
    {
        BRect bar = BarFrame();
        float room = bar.Height() + 1 - ThumbLength();
        // The thumb travels only the room it does not fill: with 150 pixels of room and fTop 15 of
        // 30 it starts 75 down. Testing MaxTop first avoids a division by zero. MouseMoved does
        // the inverse of this sum.
        float top = bar.top + (MaxTop() > 0 ? std::floor(room * fTop / MaxTop()) : 0);
        return BRect(bar.left, top, bar.right, top + ThumbLength() - 1);
    }
    int32 RowAt(BPoint where) const
    {
        // The frame, the bar and the gap beside it belong to no row.
        if (!Inner().Contains(where) || (HasBar() && where.x >= BarFrame().left - 1))
            return -1;
        int32 row = fTop + (int32)((where.y - Inner().top) / RowHeight());
        // The space below the last entry gives -1, which MouseDown turns into no selection.
        return row < (int32)fPanel->fEntries.size() ? row : -1;
    }

    void Reset()
    {
        fSelected = -1;
        fTop = 0;
        Invalidate();
    }

    void Select(int32 row)
    {
        int32 n = (int32)fPanel->fEntries.size();
        // Out-of-range rows are clamped, so the keys can pass values such as fSelected + 1
        // unchecked; an empty list always ends at -1.
        if (n == 0)
            row = -1;
        else
            row = std::max<int32>(-1, std::min(row, n - 1));
        fSelected = row;
        // Scrolls just far enough to show the row whole: with 10 visible rows and fTop 0,
        // selecting row 12 gives fTop 3. Clearing the selection leaves the scroll position alone.
        if (row >= 0) {
            if (row < fTop)
                fTop = row;
            else if (row >= fTop + VisibleRows())
                fTop = row - VisibleRows() + 1;
        }
        Invalidate();
    }

    void ScrollRows(int32 delta)
    {
        int32 n = (int32)fPanel->fEntries.size();
        // When the rows all fit, n - VisibleRows() is zero or negative, and the outer max brings
        // the result back to 0.
        fTop = std::max<int32>(0, std::min(fTop + delta, n - VisibleRows()));
        Invalidate();
    }

    // The shapes and their outlines are measured in a frame's lines, so
    // that on a 2x screen they keep their proportions and their edges.
    void DrawIcon(BRect r, const PanelEntry& e)
    {
        const float t = kit::look::Thickness();
        // The icon shrinks with a low row but does not grow past 14 scaled pixels in a high one.
        float s = std::min(r.Height() - 3, kit::scaled(14));
        float top = std::floor((r.top + r.bottom - s) / 2);
        BRect box(r.left + kit::scaled(4), top, r.left + kit::scaled(4) + s, top + s - 1);
        if (e.name == "..") {
            rgb_color dark = tint_color(kit::look::Panel(), 1.7f);
            kit::look::DrawArrow(
                this,
                BRect(box.left + 2 * t, box.top + 2 * t, box.right - 2 * t, box.top + s / 2 + t),
                kit::look::kArrowUp, dark);
            SetHighColor(dark);
            FillRect(
                BRect(box.left + s / 2 - t, box.top + s / 2, box.left + s / 2 + t, box.bottom - t));
        } else if (e.directory) {
            // A dark tab and body first, then a lighter body set in by one line, so that the dark
            // colour remains as the outline.
            rgb_color folder = make_color(232, 190, 80);
            SetHighColor(tint_color(folder, B_DARKEN_2_TINT));
            FillRect(BRect(box.left, box.top + t, box.left + s / 2, box.top + 4 * t - 1));
            FillRect(BRect(box.left, box.top + 3 * t, box.right, box.bottom - t));
            SetHighColor(folder);
            FillRect(BRect(box.left + t, box.top + 4 * t, box.right - t, box.bottom - 2 * t));
        } else {
            BRect page(box.left + 2 * t, box.top, box.right - 2 * t, box.bottom);
            SetHighColor(make_color(255, 255, 255));
            FillRect(page);
            SetHighColor(tint_color(kit::look::Panel(), B_DARKEN_3_TINT));
            StrokeRing(page);
        }
    }

    // A rectangle's outline, a frame's line thick, inside it.
    void StrokeRing(BRect r)
    {
        // StrokeRect draws a thin line, so a thicker outline is built from nested rings: a
        // thickness of 2 draws at insets 0 and 1.
        for (int32 i = 0; i < kit::look::Thickness(); i++)
            StrokeRect(r.InsetByCopy(i, i));
    }

    void Draw(BRect) override
    {
        kit::look::DrawTextFieldFrame(this, Bounds(), true, IsFocus() && Window()->IsActive());
        BRect in = Inner();
        BRegion clip(in);
        // The row loop draws one row more than fits, so the clipping cuts the partial row at the
        // frame's inner edge.
        ConstrainClippingRegion(&clip);
        int32 n = (int32)fPanel->fEntries.size();
        for (int32 row = fTop; row < n && row < fTop + VisibleRows() + 1; row++) {
            const PanelEntry& e = fPanel->fEntries[row];
            BRect f = RowFrame(row);
            bool selected = row == fSelected;
            if (selected) {
                SetHighColor(IsFocus() ? ui_color(B_LIST_SELECTED_BACKGROUND_COLOR)
                                       : tint_color(kit::look::Panel(), B_DARKEN_1_TINT));
                FillRect(f);
            }
            DrawIcon(f, e);
            // Folders keep the normal text colour even when they cannot be chosen, because they
            // can still be entered; only files that may not be picked are dimmed.
            rgb_color text = selected && IsFocus() ? ui_color(B_LIST_SELECTED_ITEM_TEXT_COLOR)
                             : e.chooseable || e.directory
                                 ? ui_color(B_LIST_ITEM_TEXT_COLOR)
                                 : tint_color(kit::look::Panel(), B_DISABLED_LABEL_TINT);
            SetHighColor(text);
            const char* label = e.name == ".." ? "Parent folder" : e.name.c_str();
            DrawString(label,
                       BPoint(f.left + kit::scaled(24), kit::look::CenteredBaseline(this, f)));
        }
        // The bar is drawn after the rows, so it covers the ends of names too long for their row.
        ConstrainClippingRegion(NULL);
        // Where the visible rows lie in the list.
        if (HasBar()) {
            rgb_color panel = kit::look::Panel();
            SetHighColor(tint_color(panel, B_DARKEN_1_TINT));
            FillRect(BarFrame());
            BRect thumb = ThumbFrame();
            SetHighColor(fDragging ? tint_color(panel, B_DARKEN_1_TINT) : panel);
            FillRect(thumb);
            SetHighColor(tint_color(panel, B_DARKEN_3_TINT));
            StrokeRing(thumb);
        }
    }

    void MouseDown(BPoint where) override
    {
        MakeFocus(true);
        if (HasBar() && BarFrame().Contains(where)) {
            BRect thumb = ThumbFrame();
            if (thumb.Contains(where)) {
                fDragging = true;
                // Remembers where in the thumb the pointer took hold, so that the thumb does not
                // jump under it on the first move.
                fDragOffset = where.y - thumb.top;
                // Keeps moves and the release coming to this view when the pointer leaves it;
                // without that a drag could miss its MouseUp and fDragging would stay set.
                SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS | B_NO_POINTER_HISTORY);
                Invalidate();
            } else {
                // A click on the track beside the thumb moves by one page towards the pointer.
                ScrollRows(where.y < thumb.top ? -VisibleRows() : VisibleRows());
            }
            return;
        }
        int32 row = RowAt(where);
        Select(row);
        int32 clicks = 1;
        // The click count comes from the message being handled; without one, this counts as a
        // single click.
        if (Window()->CurrentMessage() != NULL)
            Window()->CurrentMessage()->FindInt32("clicks", &clicks);
        // Kept last, since entering a folder replaces the entries that row refers to.
        if (clicks >= 2 && row >= 0)
            fPanel->ActivateRow(row);
    }

    void KeyDown(const char* bytes, int32 numBytes) override
    {
        if (numBytes == 1) {
            switch (bytes[0]) {
            case B_DOWN_ARROW:
                Select(fSelected + 1);
                return;
            case B_UP_ARROW:
                // With nothing selected this takes the first row, as the down arrow does, where a
                // plain decrement would be clamped to no selection.
                Select(fSelected <= 0 ? 0 : fSelected - 1);
                return;
            case B_HOME:
                Select(0);
                return;
            case B_END:
                Select((int32)fPanel->fEntries.size() - 1);
                return;
            case B_PAGE_DOWN:
                Select(fSelected + VisibleRows());
                return;
            case B_PAGE_UP:
                Select(std::max<int32>(0, fSelected - VisibleRows()));
                return;
            case B_ENTER:
                // ActivateRow enters a selected folder, even in a panel that chooses folders; with
                // no row selected Enter acts like the Open button.
                if (fSelected >= 0)
                    fPanel->ActivateRow(fSelected);
                else
                    fPanel->OpenPressed();
                return;
            case B_BACKSPACE:
                fPanel->GoUp();
                return;
            }
            uint8 c = (uint8)bytes[0];
            // Printable ASCII without the space; other bytes, and characters of several bytes, go
            // on to BView.
            if (c > 0x20 && c < 0x7F) {
                // Typing a letter jumps to the next name that begins with it.
                int32 n = (int32)fPanel->fEntries.size();
                for (int32 k = 1; k <= n; k++) {
                    // Starts after the selected row and wraps round, testing the selected row
                    // last, so repeating a letter steps through its names. With nothing selected,
                    // k = 1 gives row 0. An empty list never enters the loop, so there is no
                    // division by zero.
                    int32 i = (std::max<int32>(fSelected, -1) + k + n) % n;
                    const std::string& name = fPanel->fEntries[i].name;
                    if (name != ".." && !name.empty() && tolower((uint8)name[0]) == tolower(c)) {
                        Select(i);
                        return;
                    }
                }
                // A letter with no match is still used up here and does not reach BView.
                return;
            }
        }
        BView::KeyDown(bytes, numBytes);
    }

    void MouseMoved(BPoint where, uint32, const BMessage*) override
    {
        if (!fDragging)
            return;
        BRect bar = BarFrame();
        float room = bar.Height() + 1 - ThumbLength();
        if (room <= 0)
            return;
        // Turns the thumb's place back into a row: 75 pixels down a room of 150 with MaxTop 30
        // gives row 15. ScrollRows clamps the result when the pointer goes past either end.
        int32 top = (int32)std::lround((where.y - fDragOffset - bar.top) / room * MaxTop());
        ScrollRows(top - fTop);
    }

    void MouseUp(BPoint) override
    {
        if (fDragging) {
            fDragging = false;
            Invalidate();
        }
    }

    void MakeFocus(bool focus) override
    {
        BView::MakeFocus(focus);
        Invalidate();
    }

    void FrameResized(float, float) override { Invalidate(); }

    bool fDragging = false;
    float fDragOffset = 0;

    FilePanelWindow* fPanel;
    int32 fSelected = -1;
    int32 fTop = 0;
};

// Lays the window out from its edges inwards: path field at the top, buttons at the bottom right,
// and the list in what is left. The preferred sizes of the field and of the Open button set the
// heights used further down, so those two come first. No flavours at all means files.
FilePanelWindow::FilePanelWindow(file_panel_mode mode, uint32 flavors, bool hideWhenDone)
    : BWindow(BRect(120, 100, 120 + kit::scaled(440) - 1, 100 + kit::scaled(380) - 1),
              mode == B_SAVE_PANEL                  ? "Save"
              : flavors == (uint32)B_DIRECTORY_NODE ? "Choose a folder"
                                                    : "Open",
              B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS),
      fMode(mode), fFlavors(flavors == 0 ? (uint32)B_FILE_NODE : flavors),
      fHideWhenDone(hideWhenDone), fTarget(be_app_messenger)
{
    SetSizeLimits(kit::scaled(260), 4000, kit::scaled(220), 4000);
    BRect b = Bounds();
    BView* back = new BView(b, "back", B_FOLLOW_ALL, B_WILL_DRAW);
    back->SetViewColor(kit::look::Panel());
    AddChild(back);

    fPath = new BTextControl(
        BRect(kit::scaled(kMargin), kit::scaled(kMargin), b.right - kit::scaled(kMargin),
              kit::scaled(kMargin) + kit::scaled(21)),
        "path", NULL, "", new BMessage(kMsgPath), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
    float w, h;
    fPath->GetPreferredSize(&w, &h);
    fPath->ResizeTo(b.Width() - 2 * kit::scaled(kMargin), h);
    back->AddChild(fPath);

    fOpen = new BButton(BRect(0, 0, 10, 10), "open", mode == B_SAVE_PANEL ? "Save" : "Open",
                        new BMessage(kMsgOpen), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
    fCancel = new BButton(BRect(0, 0, 10, 10), "cancel", "Cancel", new BMessage(kMsgCancel),
                          B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
    float bw, bh;
    fOpen->GetPreferredSize(&bw, &bh);
    fOpen->ResizeTo(bw, bh);
    // Cancel takes the Open button's size, so that both match and one width places them.
    fCancel->ResizeTo(bw, bh);
    fOpen->MoveTo(b.right - kit::scaled(kMargin) - bw, b.bottom - kit::scaled(kMargin) - bh);
    // BRect edges are inclusive, so the extra 1 leaves a full margin between the two buttons.
    fCancel->MoveTo(b.right - kit::scaled(kMargin) - 2 * bw - 1 - kit::scaled(kMargin),
                    b.bottom - kit::scaled(kMargin) - bh);
    back->AddChild(fCancel);
    back->AddChild(fOpen);
    fOpen->MakeDefault(true);

    float listBottom = b.bottom - kit::scaled(kMargin) - bh - kit::scaled(kMargin);
    if (mode == B_SAVE_PANEL) {
        fName = new BTextControl(
            BRect(kit::scaled(kMargin), 0, fCancel->Frame().left - kit::scaled(kMargin), h), "name",
            "Name:", "", NULL, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
        // Centres the name field on the buttons' height, since the two heights may differ.
        fName->MoveTo(kit::scaled(kMargin),
                      b.bottom - kit::scaled(kMargin) - bh + std::floor((bh - h) / 2));
        back->AddChild(fName);
    }
    fList =
        new FilePanelList(BRect(kit::scaled(kMargin), fPath->Frame().bottom + kit::scaled(kMargin),
                                b.right - kit::scaled(kMargin), listBottom),
                          this);
    back->AddChild(fList);
    // The window's own thread starts with the first Show; until then the
    // panel sits hidden with nothing to do.
}

void FilePanelWindow::SetFolder(const std::string& path)
{
    // A copy, because the argument may be the path of an entry, and Refresh below clears the
    // entries.
    std::string folder = path.empty() ? "/" : path;
    // Drops trailing slashes but leaves a lone "/" whole, so "/home//" becomes "/home".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    fFolder = folder;
    fPath->SetText(fFolder.c_str());
    Refresh();
    // Refresh keeps the selected row number, which would point at an unrelated entry in the new
    // folder, so the selection and the scroll position are dropped after it.
    fList->Reset();
}

void FilePanelWindow::Refresh()
{
    // Rereads fFolder from the disk. A folder that cannot be read gives no entries, leaving just
    // the parent row, or an empty list at the root.
    fEntries.clear();
    std::vector<PanelEntry> folders, files;
    BDirectory dir(fFolder.c_str());
    BEntry entry;
    // Links are not followed here, so that IsSymLink below still sees the link itself;
    // is_directory then looks at what it leads to.
    while (dir.GetNextEntry(&entry, false) == B_OK) {
        char name[B_FILE_NAME_LENGTH];
        // Skips hidden names, and with them "." and ".." should they turn up; the parent row is
        // added by hand below.
        if (entry.GetName(name) != B_OK || name[0] == '.')
            continue;
        PanelEntry e;
        e.name = name;
        e.path = join(fFolder, name);
        bool link = entry.IsSymLink();
        e.directory = is_directory(e.path);
        if (e.directory)
            e.chooseable = (fFlavors & B_DIRECTORY_NODE) != 0;
        else
            e.chooseable = (fFlavors & B_FILE_NODE) != 0 || (link && (fFlavors & B_SYMLINK_NODE));
        (e.directory ? folders : files).push_back(e);
    }
    auto byName = [](const PanelEntry& a, const PanelEntry& b) {
        // Names that differ only in case are settled by their bytes, so "Readme" comes before
        // "readme" and the order does not vary between refreshes.
        int c = strcasecmp(a.name.c_str(), b.name.c_str());
        return c != 0 ? c < 0 : a.name < b.name;
    };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    if (fFolder != "/")
        fEntries.push_back(PanelEntry{"..", parent_of(fFolder), true, false});
    fEntries.insert(fEntries.end(), folders.begin(), folders.end());
    fEntries.insert(fEntries.end(), files.begin(), files.end());
    // Keeps the selection by row number, not by name, moved back if the list is now shorter;
    // Select also scrolls it into view.
    fList->Select(std::min<int32>(fList->fSelected, (int32)fEntries.size() - 1));
    fList->Invalidate();
}

void FilePanelWindow::GoUp()
{
    if (fFolder == "/")
        return;
    // Saved first, because SetFolder overwrites fFolder.
    std::string old = fFolder;
    SetFolder(parent_of(fFolder));
    // Keep the folder we came from selected, so the way back is one key.
    for (int32 i = 0; i < (int32)fEntries.size(); i++)
        if (fEntries[i].path == old)
            fList->Select(i);
}

void FilePanelWindow::ActivateRow(int32 row)
{
    if (row < 0 || row >= (int32)fEntries.size())
        return;
    // A copy: SetFolder and GoUp rebuild fEntries, which would leave a reference dangling.
    PanelEntry e = fEntries[row];
    if (e.name == "..")
        GoUp();
    else if (e.directory)
        SetFolder(e.path);
    else if (e.chooseable)
        Choose(e.path);
}

void FilePanelWindow::TypedPath(bool enter)
{
    std::string path = fPath->Text();
    if (!path.empty() && path[0] == '~')
        path = home_folder() + path.substr(1);
    // Anything not absolute is taken from the folder shown; an empty field therefore means that
    // folder itself.
    if (path.empty() || path[0] != '/')
        path = join(fFolder, path);
    // Normalising resolves parts such as "..", so that the string comparisons with fFolder and the
    // entries' paths can match. If it fails, the path is used as typed.
    BPath normal(path.c_str(), NULL, true);
    if (normal.InitCheck() == B_OK && normal.Path() != NULL)
        path = normal.Path();
    if (is_directory(path)) {
        // A folder panel picks the folder typed; any other opens it.
        bool pick = enter && (fFlavors & B_DIRECTORY_NODE) && fMode != B_SAVE_PANEL;
        // Reloading is skipped only when the folder already shown is being picked. Otherwise
        // SetFolder runs even for the same folder, which also rewrites the field with the
        // normalised path.
        if (path != fFolder || !pick)
            SetFolder(path);
        if (pick)
            Choose(path);
        return;
    }
    BEntry entry(path.c_str(), true);
    // Nothing there, or a file typed in a save panel: the field goes back to the folder shown.
    if (!entry.Exists() || fMode == B_SAVE_PANEL) {
        fPath->SetText(fFolder.c_str());
        return;
    }
    if (enter && (fFlavors & B_FILE_NODE)) {
        Choose(path);
        return;
    }
    // Not to be picked here: show it in its folder.
    SetFolder(parent_of(path));
    // A hidden file is not listed, so nothing is selected for it, though its folder is shown.
    for (int32 i = 0; i < (int32)fEntries.size(); i++)
        if (fEntries[i].path == path)
            fList->Select(i);
}

void FilePanelWindow::OpenPressed()
{
    // Enter in the path field: the path typed there, not the list's row.
    if (CurrentFocus() == fPath->TextView()) {
        TypedPath(true);
        return;
    }
    int32 row = fList->fSelected;
    if (fMode == B_SAVE_PANEL) {
        // A selected folder, the parent row included, is entered first and nothing is sent, even
        // with a name filled in.
        if (row >= 0 && row < (int32)fEntries.size() && fEntries[row].directory) {
            ActivateRow(row);
            return;
        }
        const char* name = fName->Text();
        // The name must be a plain leaf name, as the folder travels separately; an empty name or
        // one with a slash does nothing and the panel stays open.
        if (name == NULL || name[0] == '\0' || strchr(name, '/') != NULL)
            return;
        BMessage copy(fMessage != NULL ? *fMessage : BMessage(B_SAVE_REQUESTED));
        entry_ref dir(fFolder.c_str());
        copy.AddRef("directory", &dir);
        copy.AddString("name", name);
        fTarget.SendMessage(&copy);
        if (fHideWhenDone)
            Hide();
        return;
    }
    if (row >= 0 && row < (int32)fEntries.size()) {
        const PanelEntry& e = fEntries[row];
        if (e.name == "..") {
            GoUp();
        } else if (e.directory && (fFlavors & B_DIRECTORY_NODE)) {
            // Here the Open button differs from ActivateRow: where folders may be chosen it sends
            // the selected one instead of entering it.
            Choose(e.path);
        } else if (e.directory) {
            SetFolder(e.path);
        } else if (e.chooseable) {
            Choose(e.path);
        }
        return;
    }
    // Nothing selected: a folder panel takes the folder it shows.
    if (fFlavors & B_DIRECTORY_NODE)
        Choose(fFolder);
}

void FilePanelWindow::Choose(const std::string& path)
{
    // Sends a copy, so the template stays without "refs" and serves the next choice too.
    BMessage copy(fMessage != NULL ? *fMessage : BMessage(B_REFS_RECEIVED));
    entry_ref ref(path.c_str());
    copy.AddRef("refs", &ref);
    fTarget.SendMessage(&copy);
    if (fHideWhenDone)
        Hide();
}

void FilePanelWindow::MessageReceived(BMessage* message)
{
    switch (message->what) {
    case kMsgOpen:
        OpenPressed();
        return;
    case kMsgCancel:
        Hide();
        return;
    case kMsgPath:
        // Enter in the field presses Open next, which takes the path then;
        // this is the commit of leaving the field, which only navigates.
        if (CurrentFocus() != fPath->TextView())
            TypedPath(false);
        return;
    case B_KEY_DOWN: {
        int32 raw = 0;
        if (message->FindInt32("raw_char", &raw) == B_OK && raw == B_ESCAPE) {
            // Escape hides the panel as Cancel does, and nothing is sent to the target.
            Hide();
            return;
        }
        break;
    }
    case B_MOUSE_WHEEL_CHANGED: {
        float dy = 0;
        if (message->FindFloat("be:wheel_delta_y", &dy) == B_OK)
            fList->ScrollRows((int32)std::lround(dy * 3));
        return;
    }
    }
    BWindow::MessageReceived(message);
}

bool FilePanelWindow::QuitRequested()
{
    // Closing only hides: the panel's owner deletes it.
    Hide();
    return false;
}

} // namespace kit

// ---- BFilePanel -----------------------------------------------------------

BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
                       uint32 nodeFlavors, bool, BMessage* message, BRefFilter*, bool,
                       bool hideWhenDone)
    : fMode(mode)
{
    // A new window is hidden until its first Show.
    fWindow = new kit::FilePanelWindow(mode, nodeFlavors, hideWhenDone);
    // Copied, so the caller's messenger need not outlive this call.
    if (target != NULL)
        fWindow->fTarget = *target;
    fWindow->fMessage = message;
    SetPanelDirectory(directory);
}

BFilePanel::~BFilePanel()
{
    // Read before Quit, which destroys the window and its fields; the message belongs to the panel
    // and is deleted once the window can no longer use it.
    BMessage* message = fWindow->fMessage;
    if (fWindow->Lock())
        fWindow->Quit();
    delete message;
}

void BFilePanel::Show()
{
    if (!fWindow->Lock())
        return;
    // Rereads the folder when the panel comes back, as files may have changed while it was hidden;
    // a panel already on screen keeps its list and focus.
    if (fWindow->IsHidden()) {
        fWindow->Refresh();
        fWindow->fList->MakeFocus(true);
    }
    fWindow->Show();
    fWindow->Activate(true);
    fWindow->Unlock();
}

void BFilePanel::Hide()
{
    if (!fWindow->Lock())
        return;
    if (!fWindow->IsHidden())
        fWindow->Hide();
    fWindow->Unlock();
}

bool BFilePanel::IsShowing() const
{
    if (!fWindow->Lock())
        return false;
    bool showing = !fWindow->IsHidden();
    fWindow->Unlock();
    return showing;
}

void BFilePanel::SetTarget(BMessenger target)
{
    if (fWindow->Lock()) {
        fWindow->fTarget = target;
        fWindow->Unlock();
    }
}

BMessenger BFilePanel::Messenger() const
{
    // If the window cannot be locked, the caller gets a default-constructed messenger.
    BMessenger target;
    if (fWindow->Lock()) {
        target = fWindow->fTarget;
        fWindow->Unlock();
    }
    return target;
}

void BFilePanel::SetMessage(BMessage* message)
{
    if (fWindow->Lock()) {
        // Replaced under the lock, so the window's thread cannot be copying the old message in
        // Choose while it is deleted.
        delete fWindow->fMessage;
        fWindow->fMessage = message;
        fWindow->Unlock();
    }
}

BWindow* BFilePanel::Window() const
{
    return fWindow;
}

void BFilePanel::SetPanelDirectory(const entry_ref* directory)
{
    // The cast picks the string overload, where NULL stands for the home folder.
    SetPanelDirectory(directory != NULL ? directory->path.c_str() : (const char*)NULL);
}

void BFilePanel::SetPanelDirectory(const char* directory)
{
    // The path is settled before the lock is taken, so the window is not held up by these disk
    // look-ups. For "/home/a/new.txt" the folder "/home/a" is shown if it exists.
    std::string path = directory != NULL && directory[0] != '\0' ? directory : kit::home_folder();
    if (!kit::is_directory(path)) {
        // A file: its folder; nothing usable: the home folder.
        std::string parent = kit::parent_of(path);
        path = kit::is_directory(parent) ? parent : kit::home_folder();
    }
    if (fWindow->Lock()) {
        fWindow->SetFolder(path);
        fWindow->Unlock();
    }
}

void BFilePanel::GetPanelDirectory(entry_ref* directory) const
{
    if (directory == NULL)
        return;
    if (fWindow->Lock()) {
        *directory = entry_ref(fWindow->fFolder.c_str());
        fWindow->Unlock();
    }
}

void BFilePanel::SetSaveText(const char* text)
{
    if (fWindow->Lock()) {
        // An open panel has no name field, so the text is ignored there.
        if (fWindow->fName != NULL)
            fWindow->fName->SetText(text);
        fWindow->Unlock();
    }
}

void BFilePanel::SetButtonLabel(file_panel_button button, const char* label)
{
    if (fWindow->Lock()) {
        (button == B_CANCEL_BUTTON ? fWindow->fCancel : fWindow->fOpen)->SetLabel(label);
        fWindow->Unlock();
    }
}

void BFilePanel::SetHideWhenDone(bool on)
{
    if (fWindow->Lock()) {
        fWindow->fHideWhenDone = on;
        fWindow->Unlock();
    }
}

bool BFilePanel::HidesWhenDone() const
{
    bool on = true;
    if (fWindow->Lock()) {
        on = fWindow->fHideWhenDone;
        fWindow->Unlock();
    }
    return on;
}

void BFilePanel::Refresh()
{
    if (fWindow->Lock()) {
        fWindow->Refresh();
        fWindow->Unlock();
    }
}
