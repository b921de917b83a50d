#pragma once
// The wait line of the organisation widget held for one action: shown with
// the wait cursor, cleared on every way out (early returns and errors).
#include "organiser/ui/aba_organizacao.h"

#include <QLabel>

class CarregamentoAba {
public:
    CarregamentoAba(AbaOrganizacao &aba, const QString &mensagem) : _aba(aba) { mostrar(mensagem); }
    ~CarregamentoAba() { limpar(); }
    CarregamentoAba(const CarregamentoAba &) = delete;
    CarregamentoAba &operator=(const CarregamentoAba &) = delete;

    // Shows `mensagem` (the cursor is pushed once however often this is called).
    void mostrar(const QString &mensagem) {
        if (_ativo) {
            _aba.finalizar_carregamento();
            _ativo = false;
        }
        _aba.iniciar_carregamento(mensagem);
        _ativo = true;
    }
    // Clears the line and pops the cursor; a second call does nothing.
    void limpar() {
        if (_ativo)
            _aba.finalizar_carregamento();
        _ativo = false;
    }

private:
    AbaOrganizacao &_aba;
    bool _ativo = false;
};
