// CAtlArray<T>: the growable array of the suite.
//
// The buffer comes from the C heap and grows by the grow step, or, when no
// step is set, by an eighth of the count bounded to 4 .. 1024 elements. When
// growing fails the operation reports false and the array stays as it was.
// Pointer elements are never owned. Indexing past the count throws
// std::out_of_range.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

template <class T> class CAtlArray
{
public:
    CAtlArray() = default;
    CAtlArray(const CAtlArray& other) { Copy(other); }
    CAtlArray& operator=(const CAtlArray& other)
    {
        if (this != &other)
            Copy(other);
        return *this;
    }
    ~CAtlArray() { RemoveAll(); }

    size_t GetCount() const { return m_nSize; }
    bool IsEmpty() const { return m_nSize == 0; }
    size_t GetAllocCount() const { return m_nMaxSize; }
    int GetGrowBy() const { return m_nGrowBy; }

    T* GetData() { return m_pData; }
    const T* GetData() const { return m_pData; }
    T* begin() { return m_pData; }
    T* end() { return m_pData + m_nSize; }
    const T* begin() const { return m_pData; }
    const T* end() const { return m_pData + m_nSize; }

    T& GetAt(size_t i)
    {
        CheckIndex(i);
        return m_pData[i];
    }
    const T& GetAt(size_t i) const
    {
        CheckIndex(i);
        return m_pData[i];
    }
    T& operator[](size_t i) { return GetAt(i); }
    const T& operator[](size_t i) const { return GetAt(i); }
    void SetAt(size_t i, const T& element) { GetAt(i) = element; }

    // Appends a copy of element; false (array unchanged) when it cannot grow.
    bool Add(const T& element)
    {
        if (m_nSize == m_nMaxSize)
        {
            // element may live in this array: keep a copy across the move.
            T copy(element);
            if (!GrowBuffer(m_nSize + 1))
                return false;
            new (m_pData + m_nSize) T(std::move(copy));
        }
        else
        {
            new (m_pData + m_nSize) T(element);
        }
        ++m_nSize;
        return true;
    }

    // growBy other than -1 replaces the grow step. New elements are
    // value-initialised (pointers are null); 0 frees the buffer.
    bool SetCount(size_t nNewSize, int nGrowBy = -1)
    {
        if (nGrowBy != -1)
            m_nGrowBy = nGrowBy;
        if (nNewSize == 0)
        {
            RemoveAll();
            return true;
        }
        if (nNewSize > m_nSize)
        {
            if (!GrowBuffer(nNewSize))
                return false;
            for (size_t i = m_nSize; i < nNewSize; ++i)
                new (m_pData + i) T();
        }
        else
        {
            DestroyRange(nNewSize, m_nSize);
        }
        m_nSize = nNewSize;
        return true;
    }

    // Makes room for n elements; false (array unchanged) when allocation fails.
    bool GrowBuffer(size_t n)
    {
        if (n <= m_nMaxSize)
            return true;
        size_t capacity;
        if (!m_pData)
        {
            capacity =
                m_nGrowBy > 0 && static_cast<size_t>(m_nGrowBy) > n ? static_cast<size_t>(m_nGrowBy) : n;
        }
        else
        {
            size_t step = m_nGrowBy > 0 ? static_cast<size_t>(m_nGrowBy) : m_nSize / 8;
            if (m_nGrowBy <= 0)
                step = step < 4 ? 4 : (step > 1024 ? 1024 : step);
            capacity = m_nMaxSize + step;
            if (capacity <= n)
                capacity = n;
        }
        if (capacity > static_cast<size_t>(-1) / sizeof(T))
            return false;
        T* pNew = static_cast<T*>(std::malloc(capacity * sizeof(T)));
        if (!pNew)
            return false;
        Relocate(pNew, m_pData, m_nSize);
        std::free(m_pData);
        m_pData = pNew;
        m_nMaxSize = capacity;
        return true;
    }

    void RemoveAll()
    {
        DestroyRange(0, m_nSize);
        std::free(m_pData);
        m_pData = nullptr;
        m_nSize = 0;
        m_nMaxSize = 0;
    }

    // Destroys count elements from index i and closes the gap.
    void RemoveAt(size_t i, size_t count = 1)
    {
        if (i > m_nSize || count > m_nSize - i)
            throw std::out_of_range("CAtlArray::RemoveAt");
        if (count == 0)
            return;
        std::move(m_pData + i + count, m_pData + m_nSize, m_pData + i);
        DestroyRange(m_nSize - count, m_nSize);
        m_nSize -= count;
    }

    // Inserts count copies of element at index i; an index beyond the count
    // first fills the gap with value-initialised elements.
    bool InsertAt(size_t i, const T& element, size_t count = 1)
    {
        if (count == 0)
            return true;
        const T copy(element);
        const size_t oldSize = m_nSize;
        if (i < oldSize)
        {
            if (!SetCount(oldSize + count))
                return false;
            std::move_backward(m_pData + i, m_pData + oldSize, m_pData + oldSize + count);
        }
        else if (!SetCount(i + count))
        {
            return false;
        }
        for (size_t k = 0; k < count; ++k)
            m_pData[i + k] = copy;
        return true;
    }

    // Replaces the contents by copies of the source's elements.
    bool Copy(const CAtlArray& source)
    {
        if (this == &source)
            return true;
        if (!SetCount(source.m_nSize))
            return false;
        for (size_t k = 0; k < source.m_nSize; ++k)
            m_pData[k] = source.m_pData[k];
        return true;
    }

    // Appends copies of the source's elements; returns the index of the first.
    size_t Append(const CAtlArray& source)
    {
        const size_t first = m_nSize;
        const size_t n = source.m_nSize;
        if (&source == this)
        {
            const CAtlArray copy(source);
            return Append(copy);
        }
        if (GrowBuffer(m_nSize + n))
            for (size_t k = 0; k < n; ++k)
                new (m_pData + m_nSize++) T(source.m_pData[k]);
        return first;
    }

    void FreeExtra()
    {
        if (m_nSize == m_nMaxSize)
            return;
        if (m_nSize == 0)
        {
            RemoveAll();
            return;
        }
        T* pNew = static_cast<T*>(std::malloc(m_nSize * sizeof(T)));
        if (!pNew)
            return;
        Relocate(pNew, m_pData, m_nSize);
        std::free(m_pData);
        m_pData = pNew;
        m_nMaxSize = m_nSize;
    }

private:
    T* m_pData = nullptr;
    size_t m_nSize = 0;
    size_t m_nMaxSize = 0;
    int m_nGrowBy = 0;

    void CheckIndex(size_t i) const
    {
        if (i >= m_nSize)
            throw std::out_of_range("CAtlArray index out of range");
    }

    void DestroyRange(size_t from, size_t to)
    {
        if (!std::is_trivially_destructible<T>::value)
            for (size_t k = from; k < to; ++k)
                m_pData[k].~T();
    }

    // Moves n elements into fresh memory.
    static void Relocate(T* dest, T* src, size_t n)
    {
        if (n == 0)
            return;
        if (std::is_trivially_copyable<T>::value)
        {
            std::memcpy(static_cast<void*>(dest), static_cast<const void*>(src), n * sizeof(T));
            return;
        }
        for (size_t k = 0; k < n; ++k)
        {
            new (dest + k) T(std::move(src[k]));
            src[k].~T();
        }
    }
};
