// Erasing ink in place and splitting it into pieces.
#include "PagesTestSupport.h"

#include "drawing/VDMatrix.h"
#include "pages/AnnotationFactory.h"
#include "pages/CoAnnotationPen.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pagestest;

namespace
{

// Exposes the stored points for these tests. SetFlags replaces them with points at x equal to
// their index, y 0, each carrying the given flag byte. Xs reads the x values back.
class InkProbe : public CoAnnotationPen
{
public:
    InkProbe() : CoAnnotationPen(nullptr) {}
    void SetFlags(const std::vector<int>& flags)
    {
        m_points.RemoveAll();
        for (size_t i = 0; i < flags.size(); ++i)
            m_points.Add(InkPoint{static_cast<float>(i), 0.0f, static_cast<uint8_t>(flags[i])});
    }
    std::vector<float> Xs()
    {
        std::vector<float> xs;
        for (const InkPoint& p : m_points)
            xs.push_back(p.x);
        return xs;
    }
    // GetInkData builds its pieces through this call. With makeNothing set it returns an empty
    // pointer instead of delegating, which simulates pieces that cannot be made.
    CComPtr<IAnnotation4Base> CreatePiece(const CAtlArray<VDPointF>& points, bool first, bool last) override
    {
        if (makeNothing)
            return CComPtr<IAnnotation4Base>();
        return CoAnnotationPen::CreatePiece(points, first, last);
    }
    bool makeNothing = false;
};

// Holds a newly made InkProbe, loads the given points through SetPoints, and releases the probe in
// its destructor.
struct Probe
{
    explicit Probe(std::vector<VDPointF> points)
    {
        CAtlArray<VDPointF> list;
        for (const VDPointF& p : points)
            list.Add(p);
        ink->SetPoints(&list);
    }
    ~Probe() { ink->Release(); }
    InkProbe* ink = new InkProbe;
};

std::vector<VDPointF> Points(CAnnotationInkbased* ink)
{
    std::vector<VDPointF> out;
    for (size_t i = 0; i < ink->GetPointCount(); ++i)
        out.push_back(ink->GetPoint(i, false, false));
    return out;
}

// Returns whatever value GetProperty leaves in the cap property; the call's result code is
// ignored.
int Cap(IAnnotation4Base* object, int id)
{
    CLineCapProp cap(id);
    object->GetProperty(&cap);
    return cap.value;
}

TEST(InkErasing, MissChangesNothing)
{
    Probe line({{0, 50}, {100, 50}});
    RECT r;
    // A miss returns S_OK with a zero-width rectangle at the probe point. The stroke and its two
    // points are unchanged.
    EXPECT_EQ(line.ink->EraseAtPoint(500, 500, 5, &r), S_OK);
    EXPECT_EQ(r.left, 500);
    EXPECT_EQ(r.right, 500);
    EXPECT_EQ(line.ink->GetPointCount(), 2u);
    bool made = true;
    CAnnotationArray pieces;
    // With nothing cut there are no pieces, so GetInkData fails and sets made to false.
    EXPECT_EQ(line.ink->GetInkData(&made, &pieces), E_FAIL);
    EXPECT_FALSE(made);
}

TEST(InkErasing, ADotDisappears)
{
    Probe dot({{5, 5}});
    RECT r;
    // A radius of 3 at the dot removes it, and the repaint rectangle is the dot ±3, (2, 2) to (8,
    // 8).
    EXPECT_EQ(dot.ink->EraseAtPoint(5, 5, 3, &r), S_OK);
    EXPECT_EQ(dot.ink->GetPointCount(), 0u);
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 8);
    EXPECT_EQ(r.bottom, 8);
}

TEST(InkErasing, ACutInTheMiddleGivesTwoPieces)
{
    Probe line({{0, 50}, {100, 50}});
    std::vector<VDPointF> before = Points(line.ink);
    RECT r;
    // A radius of 10 around x = 50 removes 40 to 60. New end points appear at 40 and 60, with a
    // break after index 1.
    EXPECT_EQ(line.ink->EraseAtPoint(50, 50, 10, &r), S_OK);
    std::vector<VDPointF> after = Points(line.ink);
    ASSERT_EQ(after.size(), 4u);
    EXPECT_NEAR(after[1].x, 40, 1e-3);
    EXPECT_NEAR(after[2].x, 60, 1e-3);
    EXPECT_FALSE(line.ink->IsConnected(1));
    EXPECT_FALSE(IsRectEmpty(&r));

    bool made = false;
    CAnnotationArray pieces;
    EXPECT_EQ(line.ink->GetInkData(&made, &pieces), S_OK);
    EXPECT_TRUE(made);
    ASSERT_EQ(pieces.GetCount(), 2u);
    EXPECT_EQ(pieces[0]->GetAnnotationType(), AnnotationTypePen);
    float x, y, w, h;
    // The second piece starts at x = 60 and spans the remaining 40 units.
    pieces[1]->GetRect(&x, &y, &w, &h);
    EXPECT_NEAR(x, 60, 1e-3);
    EXPECT_NEAR(w, 40, 1e-3);
    // The stroke is back as it was.
    EXPECT_EQ(Points(line.ink), before);
}

TEST(InkErasing, SweepAcrossTheMiddleSplitsToo)
{
    Probe line({{0, 50}, {100, 50}});
    RECT r;
    // The sweep's four corners enclose x 40 to 60 for y 0 to 100, so it crosses the line just as
    // the circular cut does.
    EXPECT_EQ(
        line.ink->EraseAlongSweep(VDPointF(40, 0), VDPointF(60, 0), VDPointF(60, 100), VDPointF(40, 100), &r),
        S_OK);
    EXPECT_EQ(line.ink->GetPointCount(), 4u);
    CAnnotationArray pieces;
    bool made = false;
    EXPECT_EQ(line.ink->GetInkData(&made, &pieces), S_OK);
    EXPECT_EQ(pieces.GetCount(), 2u);
}

TEST(InkErasing, StartCutHidesTheStartCapUntilTheSplit)
{
    Probe line({{0, 50}, {100, 50}});
    CLineCapProp cap(PropStartCap, 0x14);
    line.ink->SetProperty(&cap);
    RECT r;
    // Cutting 0 to 10 marks the start as cut. The start cap reads 0x10 until GetInkData, and the
    // first point moves to x = 10.
    line.ink->EraseAtPoint(0, 50, 10, &r);
    EXPECT_TRUE(line.ink->IsStartCut());
    EXPECT_EQ(Cap(line.ink, PropStartCap), 0x10);
    EXPECT_NEAR(line.ink->GetPoint(0, false, false).x, 10, 1e-3);
    CAnnotationArray pieces;
    bool made;
    line.ink->GetInkData(&made, &pieces);
    ASSERT_EQ(pieces.GetCount(), 1u);
    EXPECT_EQ(Cap(pieces[0], PropStartCap), 0x10); // the piece lost its start
    EXPECT_EQ(Cap(line.ink, PropStartCap), 0x14);  // the stroke got it back
}

TEST(InkErasing, OnlyOuterPiecesKeepTheirCaps)
{
    Probe line({{0, 50}, {100, 50}, {200, 50}});
    CLineCapProp start(PropStartCap, 0x14), end(PropEndCap, 0x12);
    line.ink->SetProperty(&start);
    line.ink->SetProperty(&end);
    CLongProp width(PropLineWidth, 2);
    line.ink->SetProperty(&width);
    RECT r;
    // Two cuts make three pieces. Only the first piece keeps the start cap 0x14 and only the last
    // keeps the end cap 0x12; the inner ends read 0x10.
    line.ink->EraseAtPoint(50, 50, 10, &r);
    line.ink->EraseAtPoint(150, 50, 10, &r);
    CAnnotationArray pieces;
    bool made;
    ASSERT_EQ(line.ink->GetInkData(&made, &pieces), S_OK);
    ASSERT_EQ(pieces.GetCount(), 3u);
    const int expected[3][2] = {{0x14, 0x10}, {0x10, 0x10}, {0x10, 0x12}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(Cap(pieces[i], PropStartCap), expected[i][0]) << i;
        EXPECT_EQ(Cap(pieces[i], PropEndCap), expected[i][1]) << i;
        EXPECT_EQ(GetLong(pieces[i], PropLineWidth), 2);
    }
}

TEST(InkErasing, PiecesThatCannotBeMadeAreLeftOut)
{
    Probe line({{0, 50}, {100, 50}});
    line.ink->makeNothing = true;
    RECT r;
    line.ink->EraseAtPoint(50, 50, 10, &r);
    CAnnotationArray pieces;
    bool made = false;
    // Even when no piece can be made, the call succeeds and reports made, but the array stays
    // empty.
    EXPECT_EQ(line.ink->GetInkData(&made, &pieces), S_OK);
    EXPECT_TRUE(made);
    EXPECT_EQ(pieces.GetCount(), 0u);
}

TEST(InkErasing, RegionTakesInnerPoints)
{
    Probe line({{0, 50}, {25, 50}, {50, 50}, {75, 50}, {100, 50}});
    VDRegion region(VDRectF(20, 40, 60, 20));
    RECT r;
    // Only x = 75 and 100 remain, joined by one connected segment.
    EXPECT_EQ(line.ink->EraseInRegion(&region, &r), S_OK);
    std::vector<VDPointF> after = Points(line.ink);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].x, 75.0f);
    EXPECT_EQ(after[1].x, 100.0f);
    EXPECT_TRUE(line.ink->IsConnected(0));
    EXPECT_FALSE(IsRectEmpty(&r));
}

TEST(InkErasing, IsolatedPoints)
{
    const struct
    {
        std::vector<int> flags;
        std::vector<float> kept;
    } cases[] = {
        {{0, 1, 1, 0, 0, 1, 0}, {1, 2, 3, 5, 6}},
        {{0, 0, 0}, {}},
        {{1, 0}, {0, 1}},
        {{0, 1}, {}},
    };
    for (const auto& c : cases)
    {
        // Starts with no points so that SetFlags defines the whole list.
        Probe p({});
        p.ink->SetFlags(c.flags);
        p.ink->RemoveIsolatedPoints();
        EXPECT_EQ(p.ink->Xs(), c.kept);
    }
}

TEST(InkErasing, ZeroSizedStrokesAreLeftAlone)
{
    Probe line({{0, 50}, {100, 50}});
    // A width of 0 makes the stroke zero-sized. Both erase calls then return S_OK without writing
    // the repaint rectangle (left stays 7) or removing any point.
    line.ink->SetRect(0, 50, 0, 10);
    RECT r = {7, 7, 7, 7};
    EXPECT_EQ(line.ink->EraseAtPoint(0, 50, 10, &r), S_OK);
    EXPECT_EQ(line.ink->EraseAlongSweep(VDPointF(0, 0), VDPointF(1, 0), VDPointF(1, 99), VDPointF(0, 99), &r),
              S_OK);
    EXPECT_EQ(r.left, 7);
    EXPECT_EQ(line.ink->GetPointCount(), 2u);
}

} // namespace
