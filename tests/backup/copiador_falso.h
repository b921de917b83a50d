#pragma once
// A scripted file copier for the copy tests: chosen files fail a number of
// times (or for good, or vanish first); every other file takes the native copy.
// Installed for the lifetime of the object.
#include "platform/file_copier.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QStringList>

#include <climits>
#include <functional>

namespace testsupport {

class CopiadorFalso final : public platform::FileCopier {
public:
    CopiadorFalso() { platform::set_file_copier_para_testes(this); }
    ~CopiadorFalso() override { platform::set_file_copier_para_testes(nullptr); }
    CopiadorFalso(const CopiadorFalso &) = delete;
    CopiadorFalso &operator=(const CopiadorFalso &) = delete;

    // The file of this bare name fails its first `vezes` attempts (INT_MAX: for good).
    void falhar(const QString &nome, int vezes = INT_MAX) {
        QMutexLocker l(&_m);
        _falhas[nome] = vezes;
    }
    // The file of this bare name is deleted at its first attempt, before copying.
    void sumir(const QString &nome) {
        QMutexLocker l(&_m);
        _sumir << nome;
    }
    // The file of this bare name is "copied" without writing it: the copy reports the source's size.
    // Lets a test stand a huge sparse file in a profile.
    void fingir(const QString &nome) {
        QMutexLocker l(&_m);
        _fingir << nome;
    }
    // Each copy of this file waits until liberar() (so a test can stop the copy mid-way).
    void segurar(const QString &nome) {
        QMutexLocker l(&_m);
        _segurar << nome;
    }
    void liberar() { _sinal.release(1000); }
    // Called (on the copying thread) at every attempt, with the bare file name, before anything else.
    std::function<void(const QString &)> ao_copiar;
    // Raised once the held file's copy has begun.
    QSemaphore comecou;

    int tentativas(const QString &nome) const {
        QMutexLocker l(&_m);
        return _tentativas.value(nome);
    }

    platform::ResultadoCopiaArquivo copiar(const QString &origem, const QString &destino) override {
        const QString nome = QFileInfo(origem).fileName();
        if (ao_copiar)
            ao_copiar(nome);
        bool segura = false;
        {
            QMutexLocker l(&_m);
            _tentativas[nome] += 1;
            if (_sumir.removeAll(nome) > 0)
                QFile::remove(origem);
            auto it = _falhas.find(nome);
            if (it != _falhas.end() && it.value() > 0) {
                if (it.value() != INT_MAX)
                    it.value() -= 1;
                platform::ResultadoCopiaArquivo r;
                r.bloqueado = true;
                r.erro = QStringLiteral("The process cannot access the file because it is being used by another "
                                        "process");
                return r;
            }
            segura = _segurar.contains(nome);
            if (_fingir.contains(nome)) {
                QFile(destino).open(QIODevice::WriteOnly);
                platform::ResultadoCopiaArquivo r;
                r.ok = true;
                r.bytes = QFileInfo(origem).size();
                return r;
            }
        }
        if (segura) {
            comecou.release();
            _sinal.acquire();
        }
        return platform::copiar_arquivo_nativo(origem, destino);
    }

private:
    mutable QMutex _m;
    QHash<QString, int> _falhas;
    QHash<QString, int> _tentativas;
    QStringList _sumir;
    QStringList _segurar;
    QStringList _fingir;
    QSemaphore _sinal;
};

} // namespace testsupport
