#include "pages/CoAnnotationPen.h"

#include "drawing/VDBrush.h"
#include "drawing/VDGraphicsContext.h"
#include "drawing/VDPen.h"
#include "pages/AnnotationFactory.h"
#include "pages/AnnotationProperties.h"
#include "pages/CoAnnotationHilighter.h"
#include "platform/core/BackgroundTasks.h"
#include "platform/xml/NumberText.h"
#include "platform/xml/XmlWriter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <new>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <typeinfo>
#include <vector>
#include <utility>

namespace
{

// "x,y " per point, "%.1f" each, written straight into the text (which
// is emptied first; its storage is reused).
void FormatInkPointsInto(CAnnotationInkbased* object, std::string& text)
{
    const size_t count = object->GetPointCount();
    const InkPoint* points = object->GetNativePoints();
    constexpr size_t kMostPerPoint = 2 * kFixedTextMax + 2;
    text.resize(std::max(text.capacity(), count * 16 + kMostPerPoint));
    size_t used = 0;
    for (size_t i = 0; i < count; ++i)
    {
        if (text.size() - used < kMostPerPoint)
            text.resize(text.size() * 2);
        const VDPointF p = object->MapToPlaced(VDPointF(points[i].x, points[i].y));
        char* out = &text[used];
        char* const start = out;
        out += FormatFloatTenthsTo(p.x, out);
        *out++ = ',';
        out += FormatFloatTenthsTo(p.y, out);
        *out++ = ' ';
        used += static_cast<size_t>(out - start);
    }
    text.resize(used);
}

std::string FormatInkPointsNow(CAnnotationInkbased* object)
{
    std::string text;
    FormatInkPointsInto(object, text);
    return text;
}

// True when the object's whole text in `mode` is its `polyline` element and
// making it reads only the object itself: an ordinary pen or highlighter
// stroke (no fancy pen, whose ink is shared), not written as an image,
// without a link wrapper or markers (whose ids are handed out as they are
// written). Such a text can be made on another thread while nothing
// changes the object.
bool WritesOwnPolylineOnly(CAnnotationInkbased* object, int mode)
{
    const std::type_info& type = typeid(*object);
    if (type != typeid(CoAnnotationPen) && type != typeid(CoAnnotationHilighter))
        return false;
    if (object->MustSaveAsImage(mode))
        return false;
    if (mode == SvgSaveLinkElements && (!object->GetHyperlink().IsEmpty() || object->GetPointCount() == 1))
        return false;
    return !IsAnchorCap(object->GetStartCap()) && !IsAnchorCap(object->GetEndCap());
}

// The texts made ahead for the objects the thread is writing, if any.
thread_local InkPointTextsAhead::Texts* t_inkTextsAhead = nullptr;

} // namespace

// The objects' texts, made by worker threads in order, a stretch at a
// time, while the writing thread takes them. Each text is free, claimed,
// done or failed; the writing thread formats any one not done itself.
struct InkPointTextsAhead::Texts
{
    enum : int
    {
        kFree,
        kClaimed,
        kDone,
        kFailed
    };

    // The ink objects, in order; each is cast by the worker that makes its
    // text.
    std::vector<IAnnotation4Base*> objects;
    // Per object, on a cache line of its own (the writing thread reads one
    // while a worker fills the next): its state, its text and whether that
    // is the whole element rather than the points (see
    // WritesOwnPolylineOnly), both set by the worker that makes them and
    // read once the state is done. Each text lies in one of the chunks its
    // worker filled: the writing thread takes it without a copy or a free
    // of its own, and the chunks go all together at the end.
    struct alignas(64) Slot
    {
        std::atomic<int> state{kFree};
        bool whole = false;
        std::string_view text;
    };
    std::unique_ptr<Slot[]> entries;
    int mode = 0;
    std::vector<std::vector<std::unique_ptr<char[]>>> chunks; // one list per worker
    std::atomic<size_t> nextStretch{0};
    std::atomic<bool> stop{false};
    std::mutex runMutex;
    std::condition_variable runDone;
    int running = 0;     // workers in Work
    bool closed = false; // no worker starts any more
    size_t next = 0;     // objects are written in order: where to look first

    static constexpr size_t kStretch = 32;
    static constexpr size_t kChunk = 64 * 1024;

    // What one thread needs to make texts: the chunks its texts go into,
    // its scratch text and its own writer into it (no state is shared).
    struct Maker
    {
        explicit Maker(std::vector<std::unique_ptr<char[]>>& chunks) : own(chunks) {}
        std::vector<std::unique_ptr<char[]>>& own;
        std::string scratch;
        CComPtr<IVeltraXMLWriter> elementWriter;
        char* room = nullptr;
        size_t left = 0;
    };
    std::unique_ptr<Maker> helper; // the writing thread's, into the last chunk list

    // Makes the text of object i unless another thread claimed it first.
    void Make(size_t i, Maker& m)
    {
        int expected = kFree;
        if (!entries[i].state.compare_exchange_strong(expected, kClaimed))
            return;
        int outcome = kDone;
        try
        {
            CAnnotationInkbased* object = AnnotationCast<CAnnotationInkbased>(objects[i]);
            if (object == nullptr)
                throw std::bad_cast();
            entries[i].whole = WritesOwnPolylineOnly(object, mode);
            if (entries[i].whole)
            {
                m.scratch.clear();
                if (!m.elementWriter && FAILED(CreateXmlAppendWriter(&m.elementWriter, &m.scratch)))
                    throw std::bad_alloc();
                const bool highlighter = typeid(*object) == typeid(CoAnnotationHilighter);
                if (FAILED(SaveInkPolyline(object, highlighter, mode, m.elementWriter, 0)))
                {
                    m.elementWriter.Release(); // its failure sticks
                    throw std::bad_alloc();
                }
            }
            else
                FormatInkPointsInto(object, m.scratch);
            if (m.scratch.size() > m.left)
            {
                const size_t size = std::max(kChunk, m.scratch.size());
                m.own.emplace_back(new char[size]);
                m.room = m.own.back().get();
                m.left = size;
            }
            if (!m.scratch.empty())
                memcpy(m.room, m.scratch.data(), m.scratch.size());
            entries[i].text = std::string_view(m.room, m.scratch.size());
            m.room += m.scratch.size();
            m.left -= m.scratch.size();
        }
        catch (const std::exception&)
        {
            outcome = kFailed;
        }
        entries[i].state.store(outcome, std::memory_order_release);
    }

    void Work(size_t worker)
    {
        Maker maker(chunks[worker]);
        for (;;)
        {
            const size_t begin = nextStretch.fetch_add(kStretch);
            if (begin >= objects.size() || stop.load(std::memory_order_relaxed))
                return;
            const size_t end = std::min(objects.size(), begin + kStretch);
            for (size_t i = begin; i < end; ++i)
                Make(i, maker);
        }
    }

    // The text for the object; false when it is not among the objects (or
    // was taken before). `isWhole` tells a whole element from points; without
    // it, only points are taken.
    bool Take(CAnnotationInkbased* object, std::string_view& text, bool* isWhole = nullptr)
    {
        size_t i = next;
        IAnnotation4Base* const wanted = object;
        while (i < objects.size() && objects[i] != wanted)
            ++i;
        if (i == objects.size())
            return false;
        next = i + 1;
        int state = kFree;
        if (entries[i].state.compare_exchange_strong(state, kClaimed, std::memory_order_acquire))
        {
            // None made it yet: the caller does, and the workers go on from
            // beyond it.
            size_t ahead = nextStretch.load(std::memory_order_relaxed);
            while (ahead < i + 1 && !nextStretch.compare_exchange_weak(ahead, i + 1))
            {
            }
            return false;
        }
        // A worker is making it, which takes a few microseconds: it is
        // waited for a while, then formatted here after all (its worker may
        // be waiting for a processor).
        if (state == kClaimed)
            state = WaitWhileClaimed(i);
        if (state != kDone || (entries[i].whole && isWhole == nullptr))
            return false;
        text = entries[i].text;
        if (isWhole != nullptr)
            *isWhole = entries[i].whole;
        entries[i].state.store(kFailed, std::memory_order_relaxed); // taken
        return true;
    }

    // Meanwhile the writing thread makes texts further on itself, one at a
    // time, rather than keep a processor busy waiting.
    int WaitWhileClaimed(size_t i)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
        for (unsigned round = 1;; ++round)
        {
            const int state = entries[i].state.load(std::memory_order_acquire);
            if (state != kClaimed)
                return state;
            if (HelpOnce())
                continue;
            if (round % 64 == 0)
            {
                if (std::chrono::steady_clock::now() >= until)
                    return state;
                std::this_thread::yield();
            }
        }
    }

    // The next free text made on the writing thread; false when none is
    // left to make.
    bool HelpOnce()
    {
        const size_t j = nextStretch.fetch_add(1);
        if (j >= objects.size())
            return false;
        if (!helper)
            helper.reset(new Maker(chunks.back()));
        // The objects written while making it must not take texts made ahead.
        Texts* const writing = t_inkTextsAhead;
        t_inkTextsAhead = nullptr;
        Make(j, *helper);
        t_inkTextsAhead = writing;
        return true;
    }

    // Worker `t` on a background thread: nothing once the texts are
    // finished (the job may start late, behind others).
    void RunWorker(size_t t)
    {
        {
            std::lock_guard<std::mutex> lock(runMutex);
            if (closed)
                return;
            ++running;
        }
        Work(t);
        std::lock_guard<std::mutex> lock(runMutex);
        if (--running == 0)
            runDone.notify_all();
    }

    // Stops the workers and waits for those that started.
    void Finish()
    {
        stop = true;
        std::unique_lock<std::mutex> lock(runMutex);
        closed = true;
        runDone.wait(lock, [this] { return running == 0; });
    }
};

namespace
{

// Fewer strokes than this are formatted faster than threads start.
constexpr size_t kStrokesWorthThreads = 256;
constexpr unsigned kMostWorkers = 6;

} // namespace

InkPointTextsAhead::InkPointTextsAhead(IAnnotation4Base* const* objects, size_t count, int mode)
{
    auto texts = std::make_shared<Texts>();
    texts->mode = mode;
    for (size_t i = 0; i < count; ++i)
    {
        IAnnotation4Base* object = objects[i];
        if (object == nullptr)
            continue;
        const int type = object->GetAnnotationType();
        if (type != AnnotationTypePen && type != AnnotationTypeHighlighter && type != AnnotationTypeFancyPen)
            continue;
        texts->objects.push_back(object);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned workers = std::min({kMostWorkers, cores > 1 ? cores - 1 : 0u, BackgroundThreadCount()});
    if (texts->objects.size() < kStrokesWorthThreads || workers == 0)
        return;
    const size_t n = texts->objects.size();
    texts->entries.reset(new Texts::Slot[n]);
    texts->chunks.resize(workers + 1); // the last for the writing thread
    // A worker that cannot start leaves its share to the others, or to
    // the writing thread. Each holds the texts, which go with the last.
    m_texts = std::move(texts);
    for (unsigned t = 0; t < workers; ++t)
    {
        std::shared_ptr<Texts> shared = m_texts;
        if (!RunInBackground([shared, t] { shared->RunWorker(t); }))
            break;
    }
    m_previous = t_inkTextsAhead;
    t_inkTextsAhead = m_texts.get();
}

InkPointTextsAhead::~InkPointTextsAhead()
{
    if (!m_texts)
        return;
    t_inkTextsAhead = m_previous;
    m_texts->Finish();
}

std::string FormatInkPoints(CAnnotationInkbased* object)
{
    std::string_view ahead;
    if (t_inkTextsAhead != nullptr && t_inkTextsAhead->Take(object, ahead))
        return std::string(ahead);
    return FormatInkPointsNow(object);
}

namespace
{

// ` points="..."` with the text made ahead, or (without one) formatted now.
HRESULT WriteInkPointsText(IVeltraXMLWriter* writer, CAnnotationInkbased* object,
                           const std::string_view* ahead)
{
    // Digits, signs, points, commas and spaces (or the letters of "inf"
    // and "nan") are what escaping leaves as they are: the text goes out
    // without the escaping pass over it.
    std::string_view text;
    thread_local std::string own;
    if (ahead != nullptr)
        text = *ahead;
    else
    {
        FormatInkPointsInto(object, own);
        text = own;
    }
    HRESULT hr = writer->WriteRaw(" points=\"", 9);
    if (SUCCEEDED(hr))
        hr = writer->WriteRaw(text.data(), text.size());
    if (SUCCEEDED(hr))
        hr = writer->WriteRaw("\"", 1);
    return hr;
}

} // namespace

HRESULT WriteInkPointsAttribute(IVeltraXMLWriter* writer, CAnnotationInkbased* object)
{
    std::string_view text;
    const bool taken = t_inkTextsAhead != nullptr && t_inkTextsAhead->Take(object, text);
    return WriteInkPointsText(writer, object, taken ? &text : nullptr);
}

std::vector<std::vector<VDPointF>> CollectInkRuns(CAnnotationInkbased* object, bool rotate)
{
    std::vector<std::vector<VDPointF>> runs;
    std::vector<VDPointF> run;
    size_t count = object->GetPointCount();
    run.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        run.push_back(object->GetPoint(i, rotate, false));
        if (!object->IsConnected(i) || i + 1 == count)
        {
            runs.push_back(std::move(run));
            run = std::vector<VDPointF>();
        }
    }
    return runs;
}

HRESULT SaveInkPolyline(CAnnotationInkbased* object, bool highlighter, int mode, IVeltraXMLWriter* writer,
                        int pageArgument)
{
    if (writer == nullptr)
        return E_INVALIDARG;
    // The text made ahead: the whole element (the parent's start tag is
    // closed first, as starting it here would), or the points.
    std::string_view ahead;
    bool whole = false;
    const bool taken = t_inkTextsAhead != nullptr && t_inkTextsAhead->Take(object, ahead, &whole);
    if (taken && whole)
    {
        HRESULT hr = writer->WriteRawText("");
        if (SUCCEEDED(hr))
            hr = writer->WriteRaw(ahead.data(), ahead.size());
        return FAILED(hr) ? hr : S_OK;
    }
    if (object->MustSaveAsImage(mode))
        return object->SaveAsImageElement(writer);
    HRESULT hr = object->WriteHyperlinkStart(mode, writer, pageArgument);
    if (FAILED(hr))
        return hr;
    if (mode == SvgSaveLinkElements && object->GetPointCount() == 1)
    {
        float x, y, w, h;
        object->GetRect(&x, &y, &w, &h);
        VDRectF r(x, y, w, h);
        object->InflateForStroke(r, 1.0f);
        float s = std::min(r.width, r.height);
        CColorProp colour(PropColor);
        object->GetProperty(&colour);
        hr = writer->StartElement("ellipse");
        if (SUCCEEDED(hr))
            hr = WriteXmlFloatAttribute(writer, "cx", r.x + s / 2.0f);
        if (SUCCEEDED(hr))
            hr = WriteXmlFloatAttribute(writer, "cy", r.y + s / 2.0f);
        if (SUCCEEDED(hr))
            hr = WriteXmlFloatAttribute(writer, "rx", s / 2.0f);
        if (SUCCEEDED(hr))
            hr = WriteXmlFloatAttribute(writer, "ry", s / 2.0f);
        if (SUCCEEDED(hr))
            hr = WriteXmlColorAttribute(writer, "fill", colour.value);
        if (SUCCEEDED(hr))
            hr = object->WriteStrokeAttributes(SvgSaveLinkElements, writer);
        if (SUCCEEDED(hr))
            hr = writer->EndElement("ellipse");
    }
    else
    {
        hr = writer->StartElement("polyline");
        if (SUCCEEDED(hr))
            hr = writer->WriteAttribute("fill", "none");
        if (SUCCEEDED(hr))
            hr = WriteInkPointsText(writer, object, taken ? &ahead : nullptr);
        if (SUCCEEDED(hr) && (highlighter || object->GetDashStyle() == 0))
        {
            hr = writer->WriteAttribute("stroke-linecap", "round");
            if (SUCCEEDED(hr))
                hr = writer->WriteAttribute("stroke-linejoin", "round");
        }
        if (SUCCEEDED(hr) && highlighter)
            hr = WriteXmlIntAttribute(writer, "hilighter", 1);
        if (SUCCEEDED(hr))
            hr = object->WriteInkAttributes(mode, writer);
        if (SUCCEEDED(hr))
            hr = writer->EndElement("polyline");
    }
    if (FAILED(hr))
        return hr;
    if (!highlighter)
    {
        hr = object->WriteMarkerDefinitions(mode, writer);
        if (FAILED(hr))
            return hr;
    }
    hr = object->WriteHyperlinkEnd(mode, writer, pageArgument);
    return FAILED(hr) ? hr : S_OK;
}

CoAnnotationPen::CoAnnotationPen(IAnnotationOwner* owner) : CAnnotationInkbased(owner) {}

HRESULT CoAnnotationPen::SaveSvg(int mode, IVeltraXMLWriter* writer, int pageArgument)
{
    return SaveInkPolyline(this, false, mode, writer, pageArgument);
}

namespace
{

// Hands a custom cap to the pen with its width scale multiplied for the
// hand-over, then puts the scale back.
void HandCap(VDPen* pen, VDCustomLineCap* cap, float factor, bool start)
{
    float scale = cap->GetWidthScale();
    cap->SetWidthScale(scale * factor);
    if (start)
        pen->SetCustomStartCap(cap);
    else
        pen->SetCustomEndCap(cap);
    cap->SetWidthScale(scale);
}

} // namespace

HRESULT CoAnnotationPen::Render(VDGraphicsContext* context, float clipX, float clipY, float clipWidth,
                                float clipHeight, int flag, float zoom)
{
    if (context == nullptr)
        return E_POINTER;
    if (!flag && IsOutsideClip(clipX, clipY, clipWidth, clipHeight))
        return S_OK;
    CVDMatrix saved;
    context->GetTransform(&saved);
    BeginRotatedDraw(context, clipX, clipY, clipWidth, clipHeight);
    CVDMatrix toDevice;
    context->GetTransform(&toDevice);

    bool outlined = m_dashStyle == 0 && m_opacity == 255 && !flag;
    float d = GetDrawnWidth();
    float p = zoom > 0.0f ? 1.0f / zoom : 1.0f;
    VDColor outerColour = ColorRefToArgb(m_colour, m_opacity == 255 ? 128 : m_opacity);
    VDColor innerColour = ColorRefToArgb(m_colour, m_opacity);
    float outerWidth = std::max(1.0f, d + p);
    float innerWidth = outlined ? std::max(1.0f, d - p) : std::max(1.0f, d);
    if (flag)
        innerWidth = std::max(innerWidth, 13.0f);

    if (m_points.GetCount() == 1)
    {
        VDRectF r(m_x, m_y, m_width, m_height);
        InflateForStroke(r, zoom);
        float s = std::min(r.width, r.height);
        VDSolidBrush brush(innerColour);
        context->FillEllipse(&brush, r.x, r.y, s, s);
    }
    else if (m_points.GetCount() > 1)
    {
        std::vector<std::vector<VDPointF>> runs = CollectInkRuns(this, false);
        size_t lastIndexSeen = 0;
        for (size_t k = 0; k < runs.size(); ++k)
        {
            const std::vector<VDPointF>& run = runs[k];
            lastIndexSeen += run.size();
            bool endsAtLast = lastIndexSeen == m_points.GetCount();
            VDPen outer(outerColour, outerWidth);
            outer.SetLineJoin(VDLineJoinRound);
            outer.SetStartCap(VDLineCapRound);
            outer.SetEndCap(VDLineCapRound);
            VDPen inner(innerColour, innerWidth);
            inner.SetLineJoin(VDLineJoinRound);
            inner.SetStartCap(VDLineCapRound);
            inner.SetEndCap(VDLineCapRound);
            if (m_dashStyle != 0)
                inner.SetDashStyle(m_dashStyle);
            if (k == 0 && m_startLineCap && !m_startCut)
                HandCap(&inner, m_startLineCap.get(), d / innerWidth, true);
            if (endsAtLast && m_endLineCap && !m_capturing)
                HandCap(&inner, m_endLineCap.get(), d / innerWidth, false);
            // A run much denser than the device's pixels is drawn reduced
            // to within half a pixel; dashes follow the full run's length.
            std::vector<VDPointF> fewer;
            const bool reduced =
                m_dashStyle == 0 && ReducePolylineForDevice(run.data(), run.size(), toDevice, &fewer);
            const VDPointF* drawn = reduced ? fewer.data() : run.data();
            int n = static_cast<int>(reduced ? fewer.size() : run.size());
            if (outlined)
                context->DrawLines(&outer, drawn, n);
            context->DrawLines(&inner, drawn, n);
        }
    }
    context->SetTransform(&saved);
    return S_OK;
}

void CoAnnotationPen::DrawNewSegment(VDGraphicsContext* context, float zoom)
{
    size_t count = m_points.GetCount();
    if (context == nullptr || count == 0)
        return;
    float w = static_cast<float>(m_strokeWidth);
    float p = zoom > 0.0f ? 1.0f / zoom : 1.0f;
    VDPen outer(ColorRefToArgb(m_colour, 128), std::max(1.0f, w + p));
    outer.SetStartCap(VDLineCapFlat);
    outer.SetEndCap(VDLineCapFlat);
    VDPen inner(ColorRefToArgb(m_colour, m_opacity), std::max(1.0f, w - p));
    inner.SetStartCap(VDLineCapRound);
    inner.SetEndCap(VDLineCapRound);
    VDPointF last = GetPoint(count - 1, false, false);
    VDPointF from = count >= 2 ? GetPoint(count - 2, false, false) : VDPointF(last.x + 0.001f, last.y);
    if (count == 1)
        std::swap(from, last);
    context->DrawLine(&outer, from, last);
    context->DrawLine(&inner, from, last);
}

CComPtr<IAnnotation4Base> CoAnnotationPen::CreatePiece(const CAtlArray<VDPointF>& points, bool firstPiece,
                                                       bool lastPiece)
{
    CComPtr<IAnnotation4Base> piece = CreateAnnotation(AnnotationTypePen, m_owner);
    if (!piece)
        return piece;
    piece->SetPoints(&points);
    CColorProp colour(PropColor, m_colour);
    piece->SetProperty(&colour);
    CLongProp width(PropLineWidth, m_strokeWidth);
    piece->SetProperty(&width);
    CLongProp opacity(PropOpacity, m_opacity);
    piece->SetProperty(&opacity);
    CDashStyleProp dash(PropDashStyle, m_dashStyle);
    piece->SetProperty(&dash);
    CFloatProp thickness(PropThickness, GetScale() * m_thickness);
    piece->SetProperty(&thickness);
    if (firstPiece && !m_startCut && m_startCap != VDLineCapNoAnchor)
    {
        CLineCapProp cap(PropStartCap, m_startCap);
        piece->SetProperty(&cap);
    }
    if (lastPiece && !m_endCut && m_endCap != VDLineCapNoAnchor)
    {
        CLineCapProp cap(PropEndCap, m_endCap);
        piece->SetProperty(&cap);
    }
    return piece;
}
