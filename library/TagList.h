// A track's group keys. It reads like a QStringList, but every change goes
// through it and is counted, so the library can keep the keys of 100,000
// tracks in one compact table for the chips and trust it until the count
// moves, instead of reading every track's list on each chip change.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>

class TagList {
public:
    TagList() = default;
    // Making a list changes no track's keys; assigning one to a track does.
    TagList(const QStringList& keys) : keys_(keys) {}
    TagList(std::initializer_list<QString> keys) : keys_(keys) {}
    TagList(const TagList& other) : keys_(other.keys_) {}
    TagList& operator=(const TagList& other)
    {
        keys_ = other.keys_;
        changed();
        return *this;
    }
    TagList& operator=(const QStringList& keys)
    {
        keys_ = keys;
        changed();
        return *this;
    }
    TagList& operator=(std::initializer_list<QString> keys)
    {
        keys_ = keys;
        changed();
        return *this;
    }

    const QStringList& list() const { return keys_; }
    operator const QStringList&() const { return keys_; }

    qsizetype size() const { return keys_.size(); }
    bool isEmpty() const { return keys_.isEmpty(); }
    bool contains(const QString& key) const { return keys_.contains(key); }
    qsizetype indexOf(const QString& key) const { return keys_.indexOf(key); }
    const QString& operator[](qsizetype i) const { return keys_[i]; }
    const QString& at(qsizetype i) const { return keys_.at(i); }
    QStringList::const_iterator begin() const { return keys_.cbegin(); }
    QStringList::const_iterator end() const { return keys_.cend(); }
    QString join(QChar separator) const { return keys_.join(separator); }

    void append(const QString& key)
    {
        keys_.append(key);
        changed();
    }
    TagList& operator<<(const QString& key)
    {
        append(key);
        return *this;
    }
    qsizetype removeAll(const QString& key)
    {
        changed();
        return keys_.removeAll(key);
    }
    bool removeOne(const QString& key)
    {
        changed();
        return keys_.removeOne(key);
    }
    void clear()
    {
        keys_.clear();
        changed();
    }

    friend bool operator==(const TagList& a, const TagList& b) { return a.keys_ == b.keys_; }
    friend bool operator==(const TagList& a, const QStringList& b) { return a.keys_ == b; }

    // How many changes any track's keys had so far (any thread).
    static uint64_t changeCount();

private:
    static void changed();
    QStringList keys_;
};
