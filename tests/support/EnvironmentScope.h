/*
 * Keeps, for each variable name, its value from before the scope's first change to it (or the fact
 * that it was unset), and on destruction puts each one back or unsets it again.
 */
#pragma once

#include <QByteArray>

#include <map>
#include <optional>
#include <string>

// Environment variables changed by a test, put back as they were when the
// scope ends.
class EnvironmentScope
{
public:
    EnvironmentScope() = default;
    EnvironmentScope(const EnvironmentScope &) = delete;
    EnvironmentScope &operator=(const EnvironmentScope &) = delete;
    ~EnvironmentScope()
    {
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }
    void set(const char *name, const QByteArray &value)
    {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char *name)
    {
        remember(name);
        qunsetenv(name);
    }

private:
    void remember(const char *name)
    {
        // Only the first change of a name is saved, so after several set or unset calls the
        // destructor still restores the value from before the scope.
        if (!m_saved.count(name))
            m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
    }
    std::map<std::string, std::optional<QByteArray>> m_saved;
};
