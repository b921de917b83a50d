#pragma once
#include <QString>
#include <utility>

// Result of an engine call that the caller must be able to explain to the user.
template <typename T> struct Resultado {
    bool ok = false;
    T valor{};
    QString erro;

    static Resultado sucesso(T v) { return Resultado{true, std::move(v), QString()}; }
    static Resultado falha(QString e) { return Resultado{false, T{}, std::move(e)}; }
    explicit operator bool() const { return ok; }
};

struct Vazio {};
using ResultadoSimples = Resultado<Vazio>;
