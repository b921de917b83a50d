#pragma once
// Shows another profile in AbaOrganizacao for the time of one build: the
// active profile (and, when asked, the account-folder pool) is swapped in the
// constructor and restored in the destructor, also when an error passes.
#include "organiser/ui/aba_organizacao.h"

class TrocaPerfilTemporaria {
public:
    TrocaPerfilTemporaria(AbaOrganizacao &aba, const QString &perfil, bool restaurar_contas_mapeadas)
        : _aba(aba), _perfil_anterior(aba._caminho_perfil_ativo), _restaurar_contas(restaurar_contas_mapeadas),
          _contas_anteriores(aba._contas_mapeadas) {
        _aba._caminho_perfil_ativo = perfil;
    }
    ~TrocaPerfilTemporaria() {
        _aba._caminho_perfil_ativo = _perfil_anterior;
        if (_restaurar_contas)
            _aba._contas_mapeadas = _contas_anteriores;
    }
    TrocaPerfilTemporaria(const TrocaPerfilTemporaria &) = delete;
    TrocaPerfilTemporaria &operator=(const TrocaPerfilTemporaria &) = delete;

private:
    AbaOrganizacao &_aba;
    QString _perfil_anterior;
    bool _restaurar_contas;
    MapaOrdenado<QString, QStringList> _contas_anteriores;
};
