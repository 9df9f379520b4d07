/*
 * Turns usage events into comma-separated lines and keeps one process-wide collector that page
 * code reports to. Each Log call wraps its arguments in StatValue, and LogValues formats them into
 * a line of the event number, the values and a tick count. The file collector passes that line to
 * WriteLine, which writes it to its log file. A mutex-guarded shared pointer holds the one
 * collector, and InitStatCollector has an effect only if it runs before the first
 * GetStatCollector.
 */
#include "pages/StatCollector.h"

#include "pages/AnnotationInterfaces.h"
#include "pages/AnnotationProperties.h"
#include "pages/PageServices.h"
#include "platform/files/FilePath.h"

#include <QString>
#include <mutex>

StatValue::StatValue(const wchar_t* text) : m_kind(Wide)
{
    // A null pointer leaves m_narrow empty, so the value is written as an empty field.
    if (text)
        m_narrow = CAtlStringA(text).GetString();
}

StatValue::StatValue(const CAtlString& text) : m_kind(Wide), m_narrow(CAtlStringA(text).GetString()) {}

std::string StatValue::Format() const
{
    if (m_kind == Integer)
        return std::to_string(m_integer);
    // Narrow and wide kinds both keep their text in m_narrow, so one branch serves both.
    return m_narrow;
}

// --- File collector --------------------------------------------------------------

CPGStatCollector::CPGStatCollector(const CAtlString& prefix)
    : m_flag(false), m_value(0), m_startTime(0), m_log(nullptr)
{
    CVeltraFilePath path = CVeltraFilePath::MakeTempFilePath(CAtlString(L".log"), prefix);
    m_path = path.GetString();
    // If no temporary path was made, m_log stays null and every WriteLine returns without writing.
    if (!path.IsEmpty())
        m_log = fopen(QString(m_path).toUtf8().constData(), "w");
    m_startTime = PageTickCount();
}

CPGStatCollector::~CPGStatCollector()
{
    if (!m_path.IsEmpty())
        CVeltraFilePath(m_path).Delete();
    if (m_log)
        fclose(m_log);
}

void CPGStatCollector::Toggle()
{
    m_flag = !m_flag;
}

void CPGStatCollector::SetValue(int value)
{
    m_value = value;
}

int CPGStatCollector::GetValue()
{
    return m_value;
}

uint32_t CPGStatCollector::GetStartTime()
{
    return m_startTime;
}

void CPGStatCollector::WriteLine(const CAtlStringA& line)
{
    if (m_log == nullptr)
        return;
    fputs(line.GetString(), m_log);
    fputc('\n', m_log);
    // Flushing each line puts it in the file before the next event arrives.
    fflush(m_log);
}

void CPGStatCollector::NoOp() {}

void CPGStatCollector::Close()
{
    // The closing event goes out before the file is closed, so it is the last line; LogValues also
    // appends a tick count, giving "2,<tick>,<tick>".
    Log(2, "i", PageTickCount());
    if (m_log)
    {
        fclose(m_log);
        // With m_log cleared, later writes are dropped and the destructor does not close the file
        // a second time.
        m_log = nullptr;
    }
}

void CPGStatCollector::LogValues(int event, const char* types, const StatValue* values, size_t count)
{
    std::string line = std::to_string(event);
    size_t next = 0;
    for (const char* t = types ? types : ""; *t; ++t)
    {
        // Other letters take no value. For example, types "xi" with one value gives
        // "event,value,tick".
        if (*t != 'i' && *t != 'b' && *t != 'c' && *t != 's' && *t != 'u')
            continue;
        // Extra letters beyond the supplied values are ignored, so a null or short types string
        // still writes the event and the tick.
        if (next >= count)
            break;
        line += ',';
        line += values[next++].Format();
    }
    line += ',';
    line += std::to_string(PageTickCount());
    WriteLine(CAtlStringA(line.c_str()));
}

void CPGStatCollector::LogAnnotation(IAnnotation4Base* object)
{
    if (object == nullptr)
        return;
    // Each reader sets a default first, so a property the object does not fill in is logged as
    // that default (0 for integers).
    auto colour = [object](int id)
    {
        CColorProp p(id);
        p.SetDefault();
        object->GetProperty(&p);
        return static_cast<int32_t>(p.value);
    };
    auto integer = [object](int id)
    {
        CLongProp p(id, 0);
        object->GetProperty(&p);
        return p.value;
    };
    auto dash = [object](int id)
    {
        CDashStyleProp p(id);
        p.SetDefault();
        object->GetProperty(&p);
        return p.value;
    };
    auto cap = [object](int id)
    {
        CLineCapProp p(id);
        p.SetDefault();
        object->GetProperty(&p);
        return p.value;
    };
    switch (object->GetAnnotationType())
    {
    case AnnotationTypeText:
    {
        int32_t c = colour(PropColor);
        int32_t opacity = integer(PropOpacity);
        Log(6, "ii", c, opacity);
        break;
    }
    case AnnotationTypePen:
    {
        int32_t c = colour(PropColor), w = integer(PropLineWidth), o = integer(PropOpacity);
        int32_t d = dash(PropDashStyle), e = cap(PropEndCap), s = cap(PropStartCap);
        Log(6, "iiiiii", c, w, o, d, e, s);
        break;
    }
    case AnnotationTypeShape:
    case AnnotationTypeStraightLine:
    {
        int32_t c = colour(PropColor), w = integer(PropLineWidth), o = integer(PropOpacity);
        int32_t d = dash(PropDashStyle), f = colour(PropFillColor);
        Log(6, "iiiii", c, w, o, d, f);
        break;
    }
    case AnnotationTypeHighlighter:
    {
        int32_t c = colour(PropColor), w = integer(PropLineWidth);
        Log(6, "ii", c, w);
        break;
    }
    case AnnotationTypeFancyPen:
    {
        int32_t c = colour(PropColor), w = integer(PropLineWidth), o = integer(PropOpacity);
        Log(6, "iii", c, w, o);
        break;
    }
    // Any other annotation type writes no line.
    default:
        break;
    }
}

// --- The process-wide instance ----------------------------------------------------

namespace
{

std::mutex& InstanceMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<IStatCollector>& Instance()
{
    static std::shared_ptr<IStatCollector> instance;
    return instance;
}

} // namespace

std::shared_ptr<IStatCollector> GetStatCollector()
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    std::shared_ptr<IStatCollector>& instance = Instance();
    // Once this no-op collector exists, a later InitStatCollector leaves it in place.
    if (!instance)
        instance = std::make_shared<CMockStatCollector>();
    return instance;
}

void InitStatCollector(bool enable, const CAtlString& prefix)
{
    std::lock_guard<std::mutex> lock(InstanceMutex());
    std::shared_ptr<IStatCollector>& instance = Instance();
    // The first collector stays, whether it came from an earlier Init or from GetStatCollector.
    if (instance)
        return;
    if (enable)
        instance = std::make_shared<CPGStatCollector>(prefix);
    else
        instance = std::make_shared<CMockStatCollector>();
}

void ReleaseStatCollector()
{
    std::shared_ptr<IStatCollector> old;
    {
        std::lock_guard<std::mutex> lock(InstanceMutex());
        // The old collector is destroyed after the lock is released, so closing and deleting its
        // file happens outside the mutex; callers still holding a pointer keep it alive.
        old.swap(Instance());
    }
}
