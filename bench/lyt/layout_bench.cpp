// One full layout pass of a tree shaped like the main window's: menu bar,
// address row, image frames, graph band between sliders and lines, status
// line. The controls are stand-in leaves with the adapters' ranges, so the
// figure is the layout's own cost (ranges, Spread, placement, view moves).
#include <benchmark/benchmark.h>

#include <TestDisplay.h>
#include <View.h>

#include "LytFrame.h"
#include "LytLine.h"
#include "LytProgressBar.h"
#include "LytSpace.h"
#include "LytSplit.h"
#include "LytWindow.h"

namespace
{

class Leaf : public BView, public lyt::Object
{
public:
    Leaf(float hmin, float hmax, float vmin, float vmax)
        : BView(BRect(0, 0, 0, 0), "leaf", 0, 0), Object(this), fRange(hmin, hmax, vmin, vmax)
    {
    }
    lyt::MinMax2 GetMinMaxSize() override { return fRange; }
    lyt::MinMax2 fRange;
};

struct Tree {
    lyt::VSplit* root;
    int objects = 0;

    template <class T> T* Count(T* o)
    {
        objects++;
        return o;
    }

    Tree()
    {
        root = Count(new lyt::VSplit);
        Leaf* menu = Count(new Leaf(1, 10000, 20, 20));
        menu->fUseInner = false;
        root->AddObject(menu);

        lyt::HSplit* address = Count(new lyt::HSplit);
        address->SetInnerBottom(0);
        address->AddObject(Count(new Leaf(32, 10000, 22, 22))); // URL field
        address->AddObject(Count(new Leaf(52, 52, 15, 15)));    // "Refresh:"
        address->AddObject(Count(new Leaf(90, 90, 22, 22)));    // interval menu
        root->AddObject(address);

        lyt::HSplit* main = Count(new lyt::HSplit);
        lyt::Frame* imageFrame = Count(new lyt::Frame(lyt::Frame::SUNKEN_WELL));
        Leaf* image = Count(new Leaf(0, 10000, 0, 10000));
        image->ForceWidth(320);
        image->ForceHeight(240);
        imageFrame->AddObject(image);
        main->AddObject(imageFrame);

        lyt::VSplit* right = Count(new lyt::VSplit);
        lyt::Frame* deltaFrame = Count(new lyt::Frame(lyt::Frame::SUNKEN_WELL));
        Leaf* delta = Count(new Leaf(0, 10000, 0, 10000));
        delta->ForceWidth(160);
        delta->ForceHeight(120);
        deltaFrame->AddObject(delta);
        right->AddObject(deltaFrame);

        lyt::Frame* graphFrame = Count(new lyt::Frame(lyt::Frame::SUNKEN_WELL));
        lyt::HSplit* graphRow = Count(new lyt::HSplit);
        graphRow->SetInner(0);
        graphRow->AddObject(Count(new Leaf(12, 12, 20, 10000))); // slider
        graphRow->AddObject(Count(new lyt::VLine(lyt::VLine::RAISED)));
        graphRow->AddObject(Count(new Leaf(20, 10000, 20, 10000))); // graph
        graphRow->AddObject(Count(new lyt::VLine(lyt::VLine::RAISED)));
        graphRow->AddObject(Count(new Leaf(12, 12, 20, 10000))); // slider
        graphFrame->AddObject(graphRow);
        right->AddObject(graphFrame);
        main->AddObject(right);
        root->AddObject(main);

        lyt::Frame* status = Count(new lyt::Frame(lyt::Frame::RAISED));
        status->fUseInner = false;
        lyt::HSplit* statusRow = Count(new lyt::HSplit);
        Leaf* text = Count(new Leaf(0, 10000, 14, 14));
        text->fUseInner = false;
        statusRow->AddObject(text);
        statusRow->AddObject(Count(new lyt::Space));
        lyt::ProgressBar* bar = Count(new lyt::ProgressBar);
        bar->SetInner(3);
        bar->ForceWidth(64);
        statusRow->AddObject(bar);
        status->AddObject(statusRow);
        root->AddObject(status);

        // A second band of plain rows brings the count to about 30, like the
        // configuration dialog's grid of checkbox rows.
        lyt::GridSplit* grid = Count(new lyt::GridSplit(2, 2));
        for (int i = 0; i < 4; i++)
            grid->AddObject(Count(new Leaf(40, 10000, 18, 18)));
        root->AddObject(grid);
    }
    ~Tree() { delete root; }
};

// The window asks the root for its range, then places it; two alternating
// sizes so that every pass really moves and resizes views.
void BM_LayoutPass(benchmark::State& state)
{
    Tree tree;
    lyt::MinMax2 r = tree.root->GetMinMaxSize();
    float w = r.horz.min;
    float h = r.vert.min;
    int flip = 0;
    for (auto _ : state) {
        lyt::MinMax2 range = tree.root->GetMinMaxSize();
        benchmark::DoNotOptimize(range);
        float dw = float(flip & 1) * 37;
        tree.root->SetSize(BRect(0, 0, w + dw - 1, h + dw - 1));
        flip++;
    }
    state.counters["objects"] = tree.objects;
    state.SetLabel("one pass: range of the root, then SetSize");
}
BENCHMARK(BM_LayoutPass)->Unit(benchmark::kMicrosecond);

// The same pass with the tree in a (headless, hidden) layout window: the
// kit's moves and resizes now also recompute clipping and invalidate.
void BM_LayoutPassInWindow(benchmark::State& state)
{
    kit::use_headless_display(1920, 1080);
    lyt::Window* window =
        new lyt::Window(BRect(0, 0, 0, 0), "bench", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL,
                        B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS, B_CURRENT_WORKSPACE);
    Tree* tree = new Tree;
    window->Lock();
    window->AddObject(tree->root);
    lyt::MinMax2 r = tree->root->GetMinMaxSize();
    float w = r.horz.min;
    float h = r.vert.min;
    int flip = 0;
    for (auto _ : state) {
        lyt::MinMax2 range = tree->root->GetMinMaxSize();
        benchmark::DoNotOptimize(range);
        float dw = float(flip & 1) * 37;
        tree->root->SetSize(BRect(0, 0, w + dw - 1, h + dw - 1));
        flip++;
    }
    state.counters["objects"] = tree->objects;
    window->Quit(); // the tree goes with the window's views
    tree->root = nullptr;
    delete tree;
}
BENCHMARK(BM_LayoutPassInWindow)->Unit(benchmark::kMicrosecond);

// The same pass at an unchanged size: only the range computations remain,
// since SetSize skips views whose frame does not change.
void BM_LayoutPassUnchanged(benchmark::State& state)
{
    Tree tree;
    lyt::MinMax2 r = tree.root->GetMinMaxSize();
    BRect frame(0, 0, r.horz.min + 99, r.vert.min + 99);
    tree.root->SetSize(frame);
    for (auto _ : state) {
        lyt::MinMax2 range = tree.root->GetMinMaxSize();
        benchmark::DoNotOptimize(range);
        tree.root->SetSize(frame);
    }
    state.counters["objects"] = tree.objects;
}
BENCHMARK(BM_LayoutPassUnchanged)->Unit(benchmark::kMicrosecond);

// Inherited insets of a leaf four levels down: the four getters (a walk up
// the view tree each, with a dynamic_cast per level) against the one-walk
// form the containers use.
lyt::Object* DeepLeaf(Tree& tree)
{
    BView* v = tree.root;
    while (v->CountChildren() > 0)
        v = v->ChildAt(v->CountChildren() > 2 ? 2 : 0);
    return dynamic_cast<lyt::Object*>(v);
}

void BM_InsetsFourGetters(benchmark::State& state)
{
    Tree tree;
    lyt::Object* leaf = DeepLeaf(tree);
    for (auto _ : state) {
        float sum = leaf->GetInnerLeft() + leaf->GetInnerTop() + leaf->GetInnerRight() +
                    leaf->GetInnerBottom();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_InsetsFourGetters);

void BM_InsetsOneWalk(benchmark::State& state)
{
    Tree tree;
    lyt::Object* leaf = DeepLeaf(tree);
    for (auto _ : state) {
        float l, t, r, b;
        leaf->GetInner(&l, &t, &r, &b);
        float sum = l + t + r + b;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_InsetsOneWalk);

} // namespace

BENCHMARK_MAIN();
