#include "organiser/ui/aba_organizacao.h"

AbaOrganizacao::AbaOrganizacao(QWidget* parent) : QWidget(parent) {}
AbaOrganizacao::~AbaOrganizacao() = default;
