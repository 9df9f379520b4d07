// The usage statistics collector: page objects report what users create to
// one process-wide collector. The file collector writes one comma-separated
// line per event into a log in the temporary folder; the no-op collector,
// which the programs of this suite always get, writes nothing.
#pragma once

#include "platform/core/AtlString.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

class IAnnotation4Base;

// One value of a Log call: an integer, narrow text or wide text.
class StatValue
{
public:
    enum Kind
    {
        Integer,
        Narrow,
        Wide
    };
    template <class T, typename std::enable_if<std::is_integral<T>::value, int>::type = 0>
    StatValue(T value) : m_kind(Integer), m_integer(static_cast<long long>(value))
    {
    }
    StatValue(const char* text) : m_kind(Narrow), m_narrow(text ? text : "") {}
    StatValue(const CAtlStringA& text) : m_kind(Narrow), m_narrow(text.GetString()) {}
    // A null wide text is written as an empty value.
    StatValue(const wchar_t* text);
    StatValue(const CAtlString& text);

    Kind GetKind() const { return m_kind; }
    // The value as it is written into a line.
    std::string Format() const;

private:
    Kind m_kind;
    long long m_integer = 0;
    std::string m_narrow;
};

class IStatCollector
{
public:
    virtual ~IStatCollector() = default;
    virtual void Toggle() = 0;
    virtual void SetValue(int value) = 0;
    virtual int GetValue() = 0;
    virtual uint32_t GetStartTime() = 0;
    virtual void WriteLine(const CAtlStringA& line) = 0;
    virtual void NoOp() = 0;
    virtual void Close() = 0;
    virtual void LogAnnotation(IAnnotation4Base* object) = 0;

    // Logs the event with one value per letter of `types` ("i", "b", "c"
    // integers, "s" narrow text, "u" wide text; other letters are skipped and
    // take no value). The values carry their own types.
    template <class... Values> void Log(int event, const char* types, const Values&... values)
    {
        const StatValue list[] = {StatValue(values)..., StatValue(0)};
        LogValues(event, types, list, sizeof...(Values));
    }

protected:
    virtual void LogValues(int event, const char* types, const StatValue* values, size_t count) = 0;
};

// Writes nothing.
class CMockStatCollector : public IStatCollector
{
public:
    void Toggle() override {}
    void SetValue(int) override {}
    int GetValue() override { return 0; }
    uint32_t GetStartTime() override { return 0; }
    void WriteLine(const CAtlStringA&) override {}
    void NoOp() override {}
    void Close() override {}
    void LogAnnotation(IAnnotation4Base*) override {}

protected:
    void LogValues(int, const char*, const StatValue*, size_t) override {}
};

// Writes the log "<prefix>.log" (or "<prefix>(N).log") in the temporary
// folder; the file is removed when the collector goes.
class CPGStatCollector : public IStatCollector
{
public:
    explicit CPGStatCollector(const CAtlString& prefix);
    ~CPGStatCollector() override;
    CPGStatCollector(const CPGStatCollector&) = delete;
    CPGStatCollector& operator=(const CPGStatCollector&) = delete;

    void Toggle() override;
    void SetValue(int value) override;
    int GetValue() override;
    uint32_t GetStartTime() override;
    void WriteLine(const CAtlStringA& line) override;
    void NoOp() override;
    void Close() override;
    void LogAnnotation(IAnnotation4Base* object) override;

    const CAtlString& GetPath() const { return m_path; }
    bool GetFlag() const { return m_flag; }

protected:
    void LogValues(int event, const char* types, const StatValue* values, size_t count) override;

private:
    bool m_flag;
    int m_value;
    uint32_t m_startTime;
    FILE* m_log;
    CAtlString m_path;
};

// The process-wide collector, made (no-op) on first use; never null.
std::shared_ptr<IStatCollector> GetStatCollector();
// Only when there is none yet: the file collector (enable) or the no-op one.
void InitStatCollector(bool enable, const CAtlString& prefix);
void ReleaseStatCollector();
