#pragma once
// Process-wide "the mail store is being changed" flag. Work that moves or
// rewrites mail files in the window (the organiser's transfers, slimming) holds
// it for its whole run; anything that would read or copy the same files
// meanwhile (a scheduled backup handed over to the window, closing the window)
// asks it first and refuses. Thread-safe; holders may nest.
#include <QString>

#include <optional>

namespace mailstore {

// What is changing the mail store right now, as a phrase such as "the mail
// organiser is moving or copying mail in the window" (the first holder's);
// none when nothing holds the flag.
std::optional<QString> atividade_armazem_ocupado();
inline bool armazem_ocupado() {
    return atividade_armazem_ocupado().has_value();
}

// Holds the flag from construction to destruction.
class GuardaArmazemOcupado {
public:
    explicit GuardaArmazemOcupado(const QString &atividade);
    ~GuardaArmazemOcupado();
    GuardaArmazemOcupado(const GuardaArmazemOcupado &) = delete;
    GuardaArmazemOcupado &operator=(const GuardaArmazemOcupado &) = delete;

private:
    quint64 _id;
};

} // namespace mailstore
