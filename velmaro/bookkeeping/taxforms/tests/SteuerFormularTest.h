#pragma once
// The fixture of the viewer and list tests: the form templates as the source tree has them
// now (stored ones removed).
#include "velmaro/bookkeeping/taxforms/tests/SteuerTestDatenbank.h"
#include "velmaro/bookkeeping/taxforms/uFormSteuerVordruckAnzeigen.h"
#include "velmaro/output/testing/VorlagenBaum.h"

#include <QFile>

#include <gtest/gtest.h>

class SteuerFormularTest : public SteuerTest
{
protected:
    void SetUp() override
    {
        SteuerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (TSteuerTabelle t : { TSteuerTabelle::USTVA, TSteuerTabelle::EUER })
            QFile::remove(TFormSteuerVordruckAnzeigen::VorlagenDatei(t));
        ASSERT_TRUE(output_test::VorlagenBaumAnlegen(0));
    }
};
