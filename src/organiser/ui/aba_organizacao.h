#pragma once
// The organisation widget. One class; its members are declared by the subsystem
// they serve in `ui/aba_organizacao_<name>.inc`, read twice as for TarvelinApp.
#include <QWidget>

#define TIVORE_ABA_DECLARATIONS
#include "profiles/ui/aba_organizacao_profiles.inc"
#include "mailstore/ui/aba_organizacao_mailstore.inc"
#include "organiser/ui/aba_organizacao_organiser.inc"
#include "organiser/ui/aba_organizacao_transfers.inc"
#include "cleanup/ui/aba_organizacao_cleanup.inc"
#include "slimming/ui/aba_organizacao_slimming.inc"
#undef TIVORE_ABA_DECLARATIONS

class AbaOrganizacao : public QWidget {
    Q_OBJECT
public:
    explicit AbaOrganizacao(QWidget* parent = nullptr);
    ~AbaOrganizacao() override;

#define TIVORE_ABA_MEMBERS
#include "profiles/ui/aba_organizacao_profiles.inc"
#include "mailstore/ui/aba_organizacao_mailstore.inc"
#include "organiser/ui/aba_organizacao_organiser.inc"
#include "organiser/ui/aba_organizacao_transfers.inc"
#include "cleanup/ui/aba_organizacao_cleanup.inc"
#include "slimming/ui/aba_organizacao_slimming.inc"
#undef TIVORE_ABA_MEMBERS
};
