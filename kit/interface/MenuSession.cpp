/*
 * Shows menus as pop-up windows and turns what happens in them into choices. A MenuSession lives
 * with its owner and keeps the open pop-ups as a stack, fLevels, with submenus on top. Each pop-up
 * is a window with its own thread that draws from copied entries and reports hovering, choices,
 * keys and lost activation to the owner by message. The owner passes these to HandleMessage(),
 * which checks their level and token, then opens, closes or chooses. Commands to a pop-up go the
 * other way, through its BMessenger.
 */
#include "MenuSession.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>

#include <AppDefs.h>
#include <Font.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Message.h>
#include <OS.h>
#include <Screen.h>
#include <View.h>
#include <Window.h>

#include "ControlLook.h"

namespace kit
{

// ---- look -----------------------------------------------------------------

MenuMetrics::MenuMetrics(const BFont& font)
{
    // Sizes follow the font's line height plus scaled paddings. A line of 15 at scale 1 gives rows
    // of 21 and a mark column of 14 + 6 = 20.
    font_height fh;
    font.GetHeight(&fh);
    float line = std::ceil(fh.ascent + fh.descent + fh.leading);
    itemHeight = line + kit::scaled(6);
    separatorHeight = kit::scaled(7);
    markWidth = std::ceil(line * 0.9f) + kit::scaled(6);
    rightMargin = kit::scaled(18);
    shortcutGap = kit::scaled(24);
    ascent = std::ceil(fh.ascent);
}

// Labels and shortcuts are measured as two columns, so the widest of each counts even when they
// stand in different rows. At scale 1, with a mark column of 20, labels of 80 and shortcuts of 40,
// the width is 20 + 80 + 24 + 40 + 18 = 202. Either output may be NULL.
void MenuMetrics::Measure(const BFont& font, const std::vector<MenuEntry>& entries, float* width,
                          float* height) const
{
    float labels = 0, shortcuts = 0, h = 0;
    for (const MenuEntry& e : entries) {
        h += Height(e);
        if (e.separator)
            continue;
        labels = std::max(labels, std::ceil(font.StringWidth(e.label.c_str())));
        if (!e.shortcut.empty())
            shortcuts = std::max(shortcuts, std::ceil(font.StringWidth(e.shortcut.c_str())));
    }
    float w = markWidth + labels + (shortcuts > 0 ? shortcutGap + shortcuts : 0) + rightMargin;
    if (width != NULL)
        *width = std::max(w, kit::scaled(60));
    // An empty menu still gets the height of one row, so its pop-up is never flat.
    if (height != NULL)
        *height = std::max(h, itemHeight);
}

rgb_color menu_background()
{
    return tint_color(ui_color(B_MENU_BACKGROUND_COLOR), 0.75f);
}

// The command key is shown as Ctrl and is always part of the text: 'q' with Shift gives
// "Shift+Ctrl+Q". A shortcut of 0 gives an empty string, which other code here takes as no
// shortcut.
std::string shortcut_text(char shortcut, uint32 modifiers)
{
    if (shortcut == 0)
        return std::string();
    std::string text;
    if (modifiers & B_SHIFT_KEY)
        text += "Shift+";
    if (modifiers & B_OPTION_KEY)
        text += "Alt+";
    text += "Ctrl+";
    text += (char)toupper((unsigned char)shortcut);
    return text;
}

// Takes a snapshot of an item in the session's thread. The pop-up draws from it in its own thread
// without touching the item, so a later change to the item does not show in a pop-up already open.
MenuEntry menu_entry_of(BMenuItem* item)
{
    MenuEntry e;
    e.separator = item->IsSeparator();
    e.label = item->Label();
    uint32 mods = 0;
    char key = item->Shortcut(&mods);
    e.shortcut = shortcut_text(key, mods);
    // A separator never counts as enabled, whatever its item says; selecting and choosing rely on
    // this.
    e.enabled = item->IsEnabled() && !e.separator;
    e.marked = item->IsMarked();
    e.submenu = item->Submenu() != NULL;
    return e;
}

void draw_menu_entry(BView* view, BRect r, const MenuEntry& e, bool selected, const MenuMetrics& m)
{
    rgb_color bg = menu_background();
    if (e.separator) {
        const float t = kit::look::Thickness(), inset = kit::scaled(4);
        // The line is two strokes, dark above light. For a row from 10 to 16 and a thickness of 1
        // the dark one is at y 13 and the light one at 14.
        float y = std::floor((r.top + r.bottom) / 2) - (t - 1);
        view->SetHighColor(tint_color(bg, B_DARKEN_2_TINT));
        view->FillRect(BRect(r.left + inset, y, r.right - inset, y + t - 1));
        view->SetHighColor(tint_color(bg, B_LIGHTEN_MAX_TINT));
        view->FillRect(BRect(r.left + inset, y + t, r.right - inset, y + 2 * t - 1));
        return;
    }
    // A disabled entry is not lit even when it is the selected one.
    bool lit = selected && e.enabled;
    if (lit) {
        view->SetHighColor(ui_color(B_MENU_SELECTED_BACKGROUND_COLOR));
        view->FillRect(r);
    }
    rgb_color text = lit ? ui_color(B_MENU_SELECTED_ITEM_TEXT_COLOR)
                         : (e.enabled ? ui_color(B_MENU_ITEM_TEXT_COLOR)
                                      : tint_color(bg, B_DISABLED_LABEL_TINT));
    float baseline = kit::look::CenteredBaseline(view, r);
    if (e.marked) {
        float side = std::min(m.markWidth - kit::scaled(8), r.Height() - kit::scaled(6));
        float top = std::floor((r.top + r.bottom - side) / 2);
        float left = r.left + kit::scaled(5);
        kit::look::DrawCheckMark(view, BRect(left, top, left + side, top + side),
                                 lit ? text : ui_color(B_CONTROL_MARK_COLOR));
    }
    float labelRight = r.right - m.rightMargin;
    float shortcutWidth = 0;
    if (!e.shortcut.empty()) {
        shortcutWidth = std::ceil(view->StringWidth(e.shortcut.c_str()));
        view->SetHighColor(lit ? text : tint_color(text, e.enabled ? 0.55f : 1.0f));
        if (!lit && e.enabled)
            view->SetHighColor(tint_color(bg, B_DARKEN_4_TINT));
        // The shortcut reaches a scaled 6 pixels into the right margin, where submenu arrows stand
        // in other rows.
        view->DrawString(
            e.shortcut.c_str(),
            BPoint(r.right - m.rightMargin + kit::scaled(6) - shortcutWidth, baseline));
        // Half the gap is kept free between label and shortcut; a longer label is cut here, which
        // happens when the pop-up was made narrower than its content.
        labelRight -= shortcutWidth + m.shortcutGap / 2;
    }
    char label[1024];
    // Widths count pixels: right - left + 1.
    kit::look::TruncateEnd(view, e.label.c_str(), labelRight - (r.left + m.markWidth) + 1, label,
                           sizeof label);
    view->SetHighColor(text);
    view->DrawString(label, BPoint(r.left + m.markWidth, baseline));
    if (e.submenu) {
        float s = kit::scaled(8);
        float top = std::floor((r.top + r.bottom - s) / 2);
        kit::look::DrawArrow(
            view, BRect(r.right - kit::scaled(12), top, r.right - kit::scaled(8), top + s - 1),
            kit::look::kArrowRight, text);
    }
}

// ---- the pop-up window ----------------------------------------------------

namespace
{

const float kScrollZone = 12; // height of the scroll arrows of a long menu

// The one view in a pop-up. It handles hit testing, scrolling and the highlight itself, but
// decides nothing: hovering, choices and keys are sent to fOwner, stamped with level and token.
class MenuPopupView : public BView
{
public:
    MenuPopupView(BRect frame, const std::vector<MenuEntry>& entries, const BFont& font,
                  BMessenger owner, int32 level, int32 token, int32 selected)
        : BView(frame, "menu", B_FOLLOW_ALL, B_WILL_DRAW | B_PULSE_NEEDED), fEntries(entries),
          fMetrics(font), fOwner(owner), fLevel(level), fToken(token), fSelected(selected)
    {
        SetFont(&font);
        SetViewColor(menu_background());
        SetLowColor(menu_background());
        // The full height of all entries, which Scrolls() and MaxScroll() compare with what the
        // window can show.
        fMetrics.Measure(font, fEntries, NULL, &fContentHeight);
    }

    // Bounds().Height() is one less than the pixel count. Entries of 100 with a border of 1 make a
    // window of 102 pixels, so 100 > 101 - 1 is false and nothing scrolls; one pixel less and it
    // does.
    bool Scrolls() const { return fContentHeight > Bounds().Height() - 1; }
    // The room for entries inside the border. A long menu gives up a strip at each end for the
    // scroll arrows.
    BRect ItemArea() const
    {
        BRect r = Bounds().InsetByCopy(kit::look::Thickness(), kit::look::Thickness());
        if (Scrolls()) {
            r.top += kit::scaled(kScrollZone);
            r.bottom -= kit::scaled(kScrollZone);
        }
        return r;
    }
    // How far the content can move: entries of 300 in an area of 200 pixels give 100. It is never
    // negative.
    float MaxScroll() const { return std::max(0.0f, fContentHeight - (ItemArea().Height() + 1)); }
    // Adds up the heights above the entry, as separators are lower than items. The index must be
    // valid; the frame may lie outside the item area when the menu is scrolled.
    BRect EntryFrame(int32 index) const
    {
        BRect area = ItemArea();
        float y = area.top - fScroll;
        for (int32 i = 0; i < index; i++)
            y += fMetrics.Height(fEntries[i]);
        return BRect(area.left, y, area.right, y + fMetrics.Height(fEntries[index]) - 1);
    }
    // Gives -1 on the border, the scroll arrows and separators. The area is tested first, because
    // entries scrolled out of sight still have frames under the arrows.
    int32 EntryAt(BPoint where) const
    {
        if (!ItemArea().Contains(where))
            return -1;
        for (int32 i = 0; i < (int32)fEntries.size(); i++)
            if (EntryFrame(i).Contains(where))
                return fEntries[i].separator ? -1 : i;
        return -1;
    }

    void Draw(BRect) override
    {
        BRect b = Bounds();
        SetHighColor(tint_color(menu_background(), B_DARKEN_3_TINT));
        for (int32 i = 0; i < kit::look::Thickness(); i++)
            StrokeRect(b.InsetByCopy(i, i));
        BRect area = ItemArea();
        // Entries half scrolled out would otherwise paint over the arrows and the border.
        BRegion clip(area);
        ConstrainClippingRegion(&clip);
        for (int32 i = 0; i < (int32)fEntries.size(); i++) {
            BRect f = EntryFrame(i);
            if (f.bottom < area.top || f.top > area.bottom)
                continue;
            draw_menu_entry(this, f, fEntries[i], i == fSelected, fMetrics);
        }
        ConstrainClippingRegion(NULL);
        if (Scrolls()) {
            rgb_color arrow = tint_color(menu_background(), B_DARKEN_4_TINT);
            rgb_color faint = tint_color(menu_background(), B_DARKEN_1_TINT);
            float cx = std::floor((b.left + b.right) / 2);
            const float half = kit::scaled(4), zone = kit::scaled(kScrollZone),
                        inset = kit::scaled(3);
            // An arrow is drawn faint when there is nothing more to scroll to in its direction.
            kit::look::DrawArrow(this,
                                 BRect(cx - half, b.top + inset, cx + half, b.top + zone - inset),
                                 kit::look::kArrowUp, fScroll > 0 ? arrow : faint);
            kit::look::DrawArrow(
                this, BRect(cx - half, b.bottom - zone + inset, cx + half, b.bottom - inset),
                kit::look::kArrowDown, fScroll < MaxScroll() ? arrow : faint);
        }
    }

    void ScrollBy(float dy)
    {
        float next = std::max(0.0f, std::min(MaxScroll(), fScroll + dy));
        if (next != fScroll) {
            fScroll = next;
            Invalidate();
        }
    }

    void ShowEntry(int32 index)
    {
        if (index < 0 || index >= (int32)fEntries.size())
            return;
        BRect area = ItemArea();
        BRect f = EntryFrame(index);
        // Scrolls just far enough: with the area starting at 13 and the entry at 5, the content
        // moves by -8.
        if (f.top < area.top)
            ScrollBy(f.top - area.top);
        else if (f.bottom > area.bottom)
            ScrollBy(f.bottom - area.bottom);
    }

    // tellOwner is false when the session itself asked for the selection; it has already noted the
    // index and needs no report back.
    void Select(int32 index, bool tellOwner)
    {
        if (index == fSelected)
            return;
        fSelected = index;
        ShowEntry(index);
        Invalidate();
        if (!tellOwner)
            return;
        BMessage m(kMsgMenuHovered);
        Stamp(&m);
        m.AddInt32("index", index);
        // The entry's frame on the screen tells the session where to put a submenu. For -1 there
        // is no frame to send.
        if (index >= 0)
            m.AddRect("rect", ConvertToScreen(EntryFrame(index)));
        fOwner.SendMessage(&m);
    }

    // The level says which pop-up speaks; the token says in which opening of the session it was
    // made. HandleMessage() drops messages that do not match.
    void Stamp(BMessage* m)
    {
        m->AddInt32("kit:level", fLevel);
        m->AddInt32("kit:token", fToken);
    }

    void PointerAt(BPoint where, bool release)
    {
        fPointer = where;
        fPointerInside = Bounds().Contains(where);
        int32 index = EntryAt(where);
        // Off the entries, the selection is cleared unless it is on an entry with a submenu. That
        // one stays lit while the pointer crosses to the submenu. A disabled entry under the
        // pointer counts as no selection.
        if (index >= 0 || (fSelected >= 0 && !fEntries[fSelected].submenu))
            Select(index >= 0 && fEntries[index].enabled ? index : -1, true);
        if (release && index >= 0 && fEntries[index].enabled) {
            BMessage m(kMsgMenuChosen);
            Stamp(&m);
            m.AddInt32("index", index);
            fOwner.SendMessage(&m);
        }
    }

    void MouseDown(BPoint where) override
    {
        fPressed = true;
        PointerAt(where, false);
        // Keeps pointer events coming here until the button is released, even when the pointer
        // leaves the window.
        SetMouseEventMask(B_POINTER_EVENTS);
    }
    void MouseMoved(BPoint where, uint32 transit, const BMessage*) override
    {
        if (transit == B_EXITED_VIEW || transit == B_OUTSIDE_VIEW) {
            fPointerInside = false;
            return;
        }
        PointerAt(where, false);
    }
    void MouseUp(BPoint where) override
    {
        // A release whose press was not in this view is ignored. A drag that began on a title or
        // field comes in through PointerAt() by message instead.
        if (!fPressed)
            return;
        fPressed = false;
        BRect b = Bounds();
        // A click on an arrow strip scrolls by one row and chooses nothing.
        if (Scrolls() && b.Contains(where) && !ItemArea().Contains(where)) {
            ScrollBy(where.y < ItemArea().top ? -fMetrics.itemHeight : fMetrics.itemHeight);
            return;
        }
        PointerAt(where, true);
    }
    // Resting on a scroll arrow keeps the menu scrolling.
    void Pulse() override
    {
        // Runs before the scroll test, as the window uses this beat for its own check even when
        // the menu does not scroll.
        if (onPulse)
            onPulse();
        if (!fPointerInside || !Scrolls() || ItemArea().Contains(fPointer))
            return;
        ScrollBy(fPointer.y < ItemArea().top ? -fMetrics.itemHeight : fMetrics.itemHeight);
    }
    void KeyDown(const char* bytes, int32 numBytes) override
    {
        // Keys are passed on rather than handled, since one key may close this pop-up or act on
        // another level, and the stack of levels is in the session.
        BMessage m(kMsgMenuKey);
        Stamp(&m);
        m.AddString("bytes", bytes);
        int32 mods = 0;
        if (Window()->CurrentMessage() != NULL)
            Window()->CurrentMessage()->FindInt32("modifiers", &mods);
        m.AddInt32("modifiers", mods);
        fOwner.SendMessage(&m);
    }

    std::function<void()> onPulse;
    std::vector<MenuEntry> fEntries;
    MenuMetrics fMetrics;
    BMessenger fOwner;
    int32 fLevel, fToken;
    int32 fSelected;
    float fContentHeight = 0;
    float fScroll = 0;
    bool fPressed = false;
    BPoint fPointer;
    bool fPointerInside = false;
};

// The window of one level. It turns commands from the session into calls on the view, in its own
// thread, and reports when it has lost the activation for good.
class MenuWindow : public BWindow
{
public:
    MenuWindow(BRect frame, const std::vector<MenuEntry>& entries, const BFont& font,
               BMessenger owner, int32 level, int32 token, int32 selected, bool takeFocus)
        : BWindow(frame, "menu", B_NO_BORDER_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL,
                  B_NOT_MOVABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE |
                      B_NOT_RESIZABLE | B_WILL_ACCEPT_FIRST_CLICK |
                      (takeFocus ? 0 : B_AVOID_FOCUS)),
          fTakeFocus(takeFocus)
    {
        fView = new MenuPopupView(Bounds(), entries, font, owner, level, token, selected);
        fView->onPulse = [this] { CheckLost(); };
        AddChild(fView);
        // One beat every 80 ms, for both scrolling at the arrows and the check for a lasting loss
        // of activation.
        SetPulseRate(80000);
        fView->ShowEntry(selected);
        if (takeFocus)
            fView->MakeFocus(true);
    }

    void MessageReceived(BMessage* m) override
    {
        switch (m->what) {
        case kMsgMenuSelect: {
            int32 index;
            if (m->FindInt32("index", &index) == B_OK)
                fView->Select(index, false);
            return;
        }
        case kMsgMenuPointer: {
            BPoint screen;
            bool release = false;
            m->FindBool("release", &release);
            // The session knows only screen coordinates; the conversion is left to this thread,
            // which owns the view.
            if (m->FindPoint("screen", &screen) == B_OK)
                fView->PointerAt(fView->ConvertFromScreen(screen), release);
            return;
        }
        case kMsgMenuOwnerLost:
            // The owner lost the activation. If this pop-up has it, that is the expected change of
            // hands; otherwise the clock starts.
            if (!IsActive())
                LostSoon();
            return;
        case B_MOUSE_WHEEL_CHANGED: {
            float dy = 0;
            if (m->FindFloat("be:wheel_delta_y", &dy) == B_OK)
                fView->ScrollBy(dy * fView->fMetrics.itemHeight);
            return;
        }
        case B_KEY_DOWN: {
            const char* bytes;
            if (m->FindString("bytes", &bytes) == B_OK)
                fView->KeyDown(bytes, (int32)strlen(bytes));
            return;
        }
        }
        BWindow::MessageReceived(m);
    }

    // The activation may be on its way here: without a window manager every
    // window shown takes the keyboard, so the owner is deactivated when this
    // pop-up appears, and the pop-up hears of that before it hears of its
    // own activation. Only a loss that lasts counts.
    void WindowActivated(bool active) override
    {
        if (active)
            fLostSince = 0;
        else
            LostSoon();
    }
    void LostSoon()
    {
        // The first loss sets the time; later ones do not push it back.
        if (fLostSince == 0)
            fLostSince = system_time();
    }
    void CheckLost()
    {
        if (fLostSince == 0 || system_time() - fLostSince < kLossSettles)
            return;
        // Reset before telling, so one loss is reported once.
        fLostSince = 0;
        if (!IsActive())
            TellLost();
    }

    void TellLost()
    {
        BMessage m(kMsgMenuLost);
        fView->Stamp(&m);
        fView->fOwner.SendMessage(&m);
    }

private:
    // In microseconds. With a pulse every 80 ms, a loss is normally noticed at the second or third
    // beat.
    static const bigtime_t kLossSettles = 150000;

    MenuPopupView* fView;
    bool fTakeFocus;
    bigtime_t fLostSince = 0;
};

// Guards sFocusViews, which sessions in different window threads share.
std::mutex sFocusLock;
// A multiset, so a view entered twice stays listed until it has been taken out twice.
std::multiset<const BView*> sFocusViews;

// Compares addresses and never reads through view, so it may be asked about a view that has been
// deleted.
bool view_in_tree(BView* root, BView* view)
{
    if (root == view)
        return true;
    for (int32 i = 0; i < root->CountChildren(); i++)
        if (view_in_tree(root->ChildAt(i), view))
            return true;
    return false;
}

bool view_in_window(BWindow* window, BView* view)
{
    for (int32 i = 0; i < window->CountChildren(); i++)
        if (view_in_tree(window->ChildAt(i), view))
            return true;
    return false;
}

} // namespace

// ---- the session ----------------------------------------------------------

MenuSession::MenuSession(BHandler* owner, BView* root) : fOwner(owner), fRoot(root) {}

MenuSession::~MenuSession()
{
    // The hooks are dropped before Close(), which would otherwise call closed() into an owner that
    // is being destroyed.
    chosen = nullptr;
    closed = nullptr;
    switchMenu = nullptr;
    Close();
}

bool MenuSession::IsMenuFocus(const BView* view)
{
    std::lock_guard<std::mutex> g(sFocusLock);
    return view != NULL && sFocusViews.count(view) > 0;
}

// Climbs from a submenu to its supermenus until one is in a window or hangs on a field. A menu
// shown as a pop-up is not itself attached to the pop-up's window. NULL when the chain ends
// without either.
BWindow* MenuSession::WindowOf(BMenu* menu)
{
    for (BMenu* m = menu; m != NULL; m = m->Supermenu()) {
        if (m->Window() != NULL)
            return m->Window();
        BMenuItem* super = m->Superitem();
        if (super != NULL && super->fField != NULL)
            return super->fField->Window();
    }
    return NULL;
}

void MenuSession::Open(BMenu* menu, BRect anchor, float minWidth, bool selectFirst)
{
    Close();
    // A new token for this opening, so late messages from earlier pop-ups no longer match.
    fToken++;
    _BorrowFocus();
    int32 selected = -1;
    if (selectFirst) {
        // The marked item, else the first that can be chosen.
        Level probe;
        for (int32 i = 0; i < menu->CountItems(); i++)
            probe.entries.push_back(menu_entry_of(menu->ItemAt(i)));
        int32 marked = menu->FindMarkedIndex();
        // With no mark, or a disabled marked item, the search starts before the first entry; if
        // nothing can be chosen the result is -1, no selection.
        selected = marked >= 0 && probe.entries[marked].enabled ? marked : _Step(probe, -1, 1);
    }
    _OpenLevel(menu, anchor, true, minWidth, selected);
}

// Measures the menu, finds a place for it on the screen and puts a new window on the stack. The
// anchor is a title or button when below is true, and otherwise the item beside which a submenu
// opens.
void MenuSession::_OpenLevel(BMenu* menu, BRect anchor, bool below, float minWidth, int32 selected)
{
    Level level;
    level.menu = menu;
    for (int32 i = 0; i < menu->CountItems(); i++) {
        BMenuItem* item = menu->ItemAt(i);
        level.items.push_back(item);
        level.entries.push_back(menu_entry_of(item));
    }
    level.selected = selected;

    BFont font;
    menu->GetFont(&font);
    MenuMetrics metrics(font);
    float w, h;
    metrics.Measure(font, level.entries, &w, &h);
    w += 2 * kit::look::Thickness(); // the border
    h += 2 * kit::look::Thickness();
    BRect screen = BScreen().Frame();
    float screenW = screen.Width() + 1, screenH = screen.Height() + 1;
    // Long labels (URLs) are cut rather than making a menu wider than half
    // the screen.
    w = std::max(std::min(w, std::floor(screenW / 2)), minWidth);
    w = std::min(w, screenW);
    float x, y;
    if (below) {
        x = anchor.left;
        float spaceBelow = screenH - (anchor.bottom + 1);
        float spaceAbove = anchor.top;
        // Opens upwards only if the menu does not fit below and there is more room above. On a
        // screen 800 high, a button from 600 to 623 leaves 176 below and 600 above, so a menu of
        // 300 goes above, at y 300.
        if (h <= spaceBelow || spaceBelow >= spaceAbove) {
            y = anchor.bottom + 1;
            // At least three rows are allowed even when less room is left; the later limit on y
            // then moves the pop-up up over the anchor.
            h = std::min(h, std::max(spaceBelow, metrics.itemHeight * 3));
        } else {
            h = std::min(h, spaceAbove);
            y = anchor.top - h;
        }
    } else {
        x = anchor.right + 1;
        // One pixel higher than the item, so that with a border of 1 the submenu's first entry
        // lines up with it.
        y = anchor.top - 1;
        // No room on the right: the submenu goes to the left of its parent, or to the screen's
        // edge.
        if (x + w > screenW)
            x = std::max(0.0f, anchor.left - w);
    }
    h = std::min(h, screenH);
    if (y + h > screenH)
        y = screenH - h;
    y = std::max(0.0f, y);
    if (x + w > screenW)
        x = screenW - w;
    // Applied last, so the left edge stays visible whatever the width.
    x = std::max(0.0f, x);
    level.frame = BRect(std::floor(x), std::floor(y), std::floor(x) + w - 1, std::floor(y) + h - 1);

    BMessenger owner(fOwner, fOwner->Looper());
    // The level number is the stack's size before the push, which is the index this level is about
    // to get.
    MenuWindow* window = new MenuWindow(level.frame, level.entries, font, owner,
                                        (int32)fLevels.size(), fToken, selected, takeFocus);
    // A messenger rather than the pointer is kept, because the window quits and deletes itself in
    // its own thread.
    level.window = BMessenger(window);
    fLevels.push_back(level);
    window->Show();
}

void MenuSession::Close()
{
    // Closing when nothing is open does not call closed(). fClosing turns away a nested call made
    // while the focus is handed back.
    if (fLevels.empty() || fClosing)
        return;
    fClosing = true;
    _CloseFrom(0);
    // Messages the closed pop-ups had already sent now carry an old token and are dropped.
    fToken++;
    _ReturnFocus();
    fClosing = false;
    // Called last, when the levels are gone and the focus is back, so the owner sees a finished
    // state.
    if (closed)
        closed();
}

void MenuSession::_CloseFrom(size_t level)
{
    // From the top down, so a submenu goes before the pop-up it belongs to. Quitting is only asked
    // for; the level is forgotten at once.
    while (fLevels.size() > level) {
        fLevels.back().window.SendMessage(B_QUIT_REQUESTED);
        fLevels.pop_back();
    }
}

void MenuSession::_BorrowFocus()
{
    if (fRoot == NULL || fRoot->Window() == NULL || fBorrowed)
        return;
    {
        std::lock_guard<std::mutex> g(sFocusLock);
        // Entered before MakeFocus(), so code that runs on the focus change can already learn from
        // IsMenuFocus() that a menu caused it.
        sFocusViews.insert(fRoot);
    }
    fBorrowed = true;
    fOldFocus = fRoot->Window()->CurrentFocus();
    if (fOldFocus != fRoot)
        fRoot->MakeFocus(true);
}

void MenuSession::_ReturnFocus()
{
    if (!fBorrowed)
        return;
    fBorrowed = false;
    BWindow* window = fRoot->Window();
    // Handed back only if the root still has the focus; if something else has taken it meanwhile,
    // it stays there.
    if (window != NULL && window->CurrentFocus() == fRoot && fOldFocus != fRoot) {
        // The old focus view may have gone meanwhile.
        if (fOldFocus != NULL && view_in_window(window, fOldFocus))
            fOldFocus->MakeFocus(true);
        else
            fRoot->MakeFocus(false);
    }
    fOldFocus = NULL;
    std::lock_guard<std::mutex> g(sFocusLock);
    auto it = sFocusViews.find(fRoot);
    if (it != sFocusViews.end())
        sFocusViews.erase(it);
}

void MenuSession::OwnerDeactivated()
{
    if (fLevels.empty())
        return;
    // The top pop-up decides, in its own thread, whether the activation came to it or left the
    // menus altogether.
    fLevels.back().window.SendMessage(kMsgMenuOwnerLost);
}

bool MenuSession::Contains(BPoint screen) const
{
    for (const Level& l : fLevels)
        if (l.frame.Contains(screen))
            return true;
    return false;
}

void MenuSession::PointerAt(BPoint screen, bool release)
{
    // The deepest pop-up under the pointer gets it.
    for (size_t i = fLevels.size(); i-- > 0;) {
        if (!fLevels[i].frame.Contains(screen))
            continue;
        BMessage m(kMsgMenuPointer);
        m.AddPoint("screen", screen);
        m.AddBool("release", release);
        fLevels[i].window.SendMessage(&m);
        return;
    }
}

// Finds the next entry that can be chosen, wrapping at both ends. From the last of 4 entries a
// step of 1 goes to index 0; a start of -1 with step 1 tries index 0 first, and a start of n with
// step -1 tries the last. Each entry is tried once at most.
int32 MenuSession::_Step(const Level& level, int32 from, int direction) const
{
    int32 n = (int32)level.entries.size();
    if (n == 0)
        return -1;
    int32 i = from;
    for (int32 k = 0; k < n; k++) {
        i += direction;
        if (i < 0)
            i = n - 1;
        if (i >= n)
            i = 0;
        if (level.entries[i].enabled && !level.entries[i].separator)
            return i;
    }
    return from;
}

void MenuSession::_Select(size_t level, int32 index, bool tellPopup)
{
    if (level >= fLevels.size())
        return;
    // Noted at once, without waiting for the pop-up, so the next key goes on from the new index.
    fLevels[level].selected = index;
    if (tellPopup) {
        BMessage m(kMsgMenuSelect);
        m.AddInt32("index", index);
        fLevels[level].window.SendMessage(&m);
    }
}

void MenuSession::_OpenSubmenu(size_t level, BRect itemRect, bool selectFirst)
{
    Level& l = fLevels[level];
    int32 index = l.selected;
    // The item's pointer is looked up in the menu before it is followed, as the item may have been
    // removed and deleted since the pop-up opened.
    if (index < 0 || index >= (int32)l.items.size() || l.menu->IndexOf(l.items[index]) < 0)
        return;
    BMenu* sub = l.items[index]->Submenu();
    if (sub == NULL || !l.entries[index].enabled)
        return;
    // Whatever was open beside this level goes first, so at most one chain of submenus is open.
    _CloseFrom(level + 1);
    int32 selected = -1;
    if (selectFirst) {
        Level probe;
        for (int32 i = 0; i < sub->CountItems(); i++)
            probe.entries.push_back(menu_entry_of(sub->ItemAt(i)));
        selected = _Step(probe, -1, 1);
    }
    // The keyboard path passes no rectangle, so the submenu opens level with the top of its
    // parent.
    if (!itemRect.IsValid())
        itemRect = BRect(l.frame.left, l.frame.top, l.frame.right, l.frame.top);
    // The sides come from the whole pop-up, not the entry, so the submenu starts clear of the
    // parent's border.
    itemRect.left = l.frame.left;
    itemRect.right = l.frame.right;
    _OpenLevel(sub, itemRect, false, 0, selected);
}

void MenuSession::_Choose(size_t level, int32 index)
{
    if (level >= fLevels.size())
        return;
    Level& l = fLevels[level];
    // The menu may have changed since it opened (a history gets items at
    // run time): the item shown must still be in it, wherever it is now.
    if (index < 0 || index >= (int32)l.items.size() || l.menu->IndexOf(l.items[index]) < 0)
        return;
    BMenuItem* item = l.items[index];
    // Asks the item itself, not the snapshot, since it may have been disabled while the menu was
    // open.
    if (!item->IsEnabled() || item->IsSeparator())
        return;
    if (item->Submenu() != NULL) {
        _Select(level, index, true);
        _OpenSubmenu(level, BRect(), true);
        return;
    }
    // Menu, item and hook are copied out, because Close() removes the level that l refers to.
    BMenu* menu = l.menu;
    auto onChosen = chosen;
    // Closed before the item acts, so whatever the choice sets off finds the menus gone and the
    // focus back.
    Close();
    if (onChosen)
        onChosen(menu, item);
    else
        menu->_Chosen(item);
}

bool MenuSession::HandleMessage(BMessage* m)
{
    switch (m->what) {
    case kMsgMenuHovered:
    case kMsgMenuChosen:
    case kMsgMenuKey:
    case kMsgMenuLost:
        break;
    default:
        return false;
    }
    int32 level = -1, token = -1;
    m->FindInt32("kit:level", &level);
    m->FindInt32("kit:token", &token);
    // A menu message that is out of date is still reported as handled, so the owner does not pass
    // it on.
    if (token != fToken || level < 0 || level >= (int32)fLevels.size())
        return true;
    switch (m->what) {
    case kMsgMenuHovered: {
        int32 index = -1;
        m->FindInt32("index", &index);
        fLevels[level].selected = index;
        BRect rect;
        if (index >= 0 && index < (int32)fLevels[level].entries.size() &&
            fLevels[level].entries[index].submenu && m->FindRect("rect", &rect) == B_OK) {
            _OpenSubmenu(level, rect, false);
        } else if (index >= 0) {
            _CloseFrom(level + 1);
        }
        break;
    }
    case kMsgMenuChosen: {
        int32 index = -1;
        m->FindInt32("index", &index);
        _Choose(level, index);
        break;
    }
    case kMsgMenuKey: {
        const char* bytes;
        int32 mods = 0;
        m->FindInt32("modifiers", &mods);
        if (m->FindString("bytes", &bytes) == B_OK)
            KeyDown(bytes, (int32)strlen(bytes), (uint32)mods);
        break;
    }
    case kMsgMenuLost: {
        // A pop-up that loses the activation to the owner's window is no
        // reason to close: the owner's own input handling decides then.
        BWindow* window = fRoot != NULL ? fRoot->Window() : NULL;
        if (takeFocus || window == NULL || !window->IsActive())
            Close();
        break;
    }
    }
    return true;
}

// While a menu is open nearly every key counts as used, even one that does nothing here, so typing
// does not reach the owner's own handling. False only when no menu is open or there are no bytes.
bool MenuSession::KeyDown(const char* bytes, int32 numBytes, uint32 modifiers)
{
    if (fLevels.empty() || numBytes <= 0)
        return false;
    // Keys act on the deepest pop-up, whichever one sent them.
    size_t top = fLevels.size() - 1;
    Level& l = fLevels[top];
    uint8 c = (uint8)bytes[0];
    if (numBytes == 1) {
        switch (c) {
        case B_DOWN_ARROW:
            _Select(top, _Step(l, l.selected, 1), true);
            return true;
        case B_UP_ARROW:
            // With nothing selected the step starts from 0 and wraps, so Up goes to the last
            // entry.
            _Select(top, _Step(l, l.selected < 0 ? 0 : l.selected, -1), true);
            return true;
        case B_HOME:
        case B_PAGE_UP:
            _Select(top, _Step(l, -1, 1), true);
            return true;
        case B_END:
        case B_PAGE_DOWN:
            _Select(top, _Step(l, (int32)l.entries.size(), -1), true);
            return true;
        case B_ENTER:
        case B_SPACE:
            // With nothing selected Enter closes the menu, while Space is swallowed.
            if (l.selected >= 0)
                _Choose(top, l.selected);
            else if (c == B_ENTER)
                Close();
            return true;
        case B_ESCAPE:
            // Escape goes back one level and closes everything only from the first.
            if (top > 0)
                _CloseFrom(top);
            else
                Close();
            return true;
        case B_RIGHT_ARROW:
            // Right opens a submenu if the entry has one; otherwise a bar, which sets switchMenu,
            // moves on to its next menu.
            if (l.selected >= 0 && l.entries[l.selected].submenu)
                _OpenSubmenu(top, BRect(), true);
            else if (switchMenu)
                switchMenu(1);
            return true;
        case B_LEFT_ARROW:
            if (top > 0)
                _CloseFrom(top);
            else if (switchMenu)
                switchMenu(-1);
            return true;
        case B_TAB:
            Close();
            return true;
        }
    }
    // A letter selects the next item that begins with it.
    if (numBytes == 1 && c > 0x20 && c < 0x7F && (modifiers & B_COMMAND_KEY) == 0) {
        int32 n = (int32)l.entries.size();
        for (int32 k = 1; k <= n; k++) {
            // Starts after the selection and comes to it last: with 5 entries and 3 selected the
            // order is 4, 0, 1, 2, 3. With no selection it starts at 0. Repeating a letter thus
            // walks through all its entries.
            int32 i = ((l.selected < 0 ? -1 : l.selected) + k + n) % n;
            const MenuEntry& e = l.entries[i];
            if (e.enabled && !e.label.empty() && tolower((uint8)e.label[0]) == tolower(c)) {
                _Select(top, i, true);
                break;
            }
        }
    }
    return true;
}

} // namespace kit
