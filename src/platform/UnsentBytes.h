#pragma once

#include <QByteArray>

#include <deque>

// The bytes handed to a device that it has not yet taken, in order. Kept as
// the blocks the caller handed over (shared, not copied) so that taking the
// front costs nothing however much stays behind.
class UnsentBytes
{
public:
    bool isEmpty() const { return m_size == 0; }
    qint64 size() const { return m_size; }

    void append(const QByteArray &bytes)
    {
        if (bytes.isEmpty())
            return;
        m_blocks.push_back(bytes);
        m_size += bytes.size();
    }

    // Forgets the n oldest bytes (the device took them).
    void drop(qint64 n)
    {
        while (n > 0 && !m_blocks.empty()) {
            const qint64 left = m_blocks.front().size() - m_frontOffset;
            if (n < left) {
                m_frontOffset += n;
                m_size -= n;
                return;
            }
            n -= left;
            m_size -= left;
            m_blocks.pop_front();
            m_frontOffset = 0;
        }
    }

    // Everything still held, as one block.
    QByteArray joined() const
    {
        QByteArray all;
        all.reserve(m_size);
        for (const QByteArray &block : m_blocks)
            all += block;
        return all.mid(m_frontOffset);
    }

    void clear()
    {
        m_blocks.clear();
        m_frontOffset = 0;
        m_size = 0;
    }

private:
    std::deque<QByteArray> m_blocks;
    qint64 m_frontOffset = 0; // bytes of the front block already taken
    qint64 m_size = 0;
};
