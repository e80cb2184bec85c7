#pragma once

#include "mic_catalogue/mic.h"

namespace OVMicPackage {

// The catalogue's models. Each is only a name for one row of the table in mic_models.cpp, so they share a
// file; making one fills a Mic with that row.
class TRAlder : public Mic
{
public:
    TRAlder();
};
class TRBirch : public Mic
{
public:
    TRBirch();
};
class TRCypress : public Mic
{
public:
    TRCypress();
};
class TRDogwood : public Mic
{
public:
    TRDogwood();
};
class TRElm : public Mic
{
public:
    TRElm();
};
class TRFir : public Mic
{
public:
    TRFir();
};
class TRGinkgo : public Mic
{
public:
    TRGinkgo();
};
class TRHazel : public Mic
{
public:
    TRHazel();
};
class TRIronwood : public Mic
{
public:
    TRIronwood();
};
class TRJuniper : public Mic
{
public:
    TRJuniper();
};
class TRKauri : public Mic
{
public:
    TRKauri();
};
class TRLarch : public Mic
{
public:
    TRLarch();
};
class TRMaple : public Mic
{
public:
    TRMaple();
};
class TRNutmegSilver : public Mic
{
public:
    TRNutmegSilver();
};
class TROlive : public Mic
{
public:
    TROlive();
};
class TRPoplar : public Mic
{
public:
    TRPoplar();
};
class TRQuince : public Mic
{
public:
    TRQuince();
};
class TRNutmegGold : public Mic
{
public:
    TRNutmegGold();
};
class TRRowan : public Mic
{
public:
    TRRowan();
};
class TRSpruce : public Mic
{
public:
    TRSpruce();
};
class TRTamarind : public Mic
{
public:
    TRTamarind();
};
class TRWalnut : public Mic
{
public:
    TRWalnut();
};

} // namespace OVMicPackage
