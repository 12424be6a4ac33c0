/*
 * Checks dates, times and periods: reading and writing the compact, ISO 8601 and readable forms,
 * comparing, adding minutes, converting between zones, and taking dates from the clock and from
 * files. Most tests read a compact text into a DATA_HORA, call one function and compare the record
 * written back as text. An unknown part has a mark of its own, year 0, 99 for month to second and
 * 100 for hundredths, and once a part is unknown the smaller ones are too. Offsets are the minutes
 * to add to local time to reach UTC, so +0100 is stored as -60.
 */
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include "compat/paths.h"
#include "general/datahora.h"
#include "obre_taules.h"
#include "testenv.h"
#include "zona.h"

namespace {

// Reads a compact text without messages. The record is not initialised here, as the reader fills
// it even when it fails or gets a null text. The optional solar argument points to a flag that
// accepts or refuses solar time.
DATA_HORA Llegeix(const char *text, int *resultat = nullptr, const uint8_t *solar = nullptr)
{
    DATA_HORA d;
    int r = Cadena_a_DataHora(text, &d, nullptr, nullptr, nullptr, 0, solar);
    if (resultat) *resultat = r;
    return d;
}

std::string Compacta(const DATA_HORA &d)
{
    char buf[64];
    DataHora_a_Cadena(buf, &d);
    return buf;
}

// Every field, for comparing records in one line.
std::string Camps(const DATA_HORA &d)
{
    // Prints the time kind after k and the offset after o. The longitude is left out, so a
    // comparison of these texts does not cover it.
    char buf[96];
    snprintf(buf, sizeof buf, "%d/%d/%d k%d %d:%d:%d.%d o%d", d.any, d.mes, d.dia, d.tipus_hora, d.hora, d.minut,
             d.segon, d.centesimes, d.desplacament);
    return buf;
}

TEST(DiesMes, Calendar)
{
    // Century years are leap years only when divisible by 400, hence 28 days for 1900 and 29 for
    // 2000. Month 13 gives 31 days and causes no error.
    struct Cas {
        int mes, any, dies;
    };
    const Cas casos[] = {{2, 1900, 28}, {2, 2000, 29}, {2, 2024, 29}, {2, 2023, 28}, {13, 2024, 31},
                         {4, 2024, 30}, {11, 2023, 30}, {1, 2023, 31}, {12, -4, 31}};
    for (const auto &c : casos) EXPECT_EQ(DiesMes(c.mes, c.any), c.dies) << c.mes << "/" << c.any;
}

// An unknown month makes the day, the time and the offset unknown, although they had been given
// values.
TEST(DataHora, InitialisationAndCascade)
{
    DATA_HORA d;
    IniciaDataHora(&d);
    EXPECT_EQ(Camps(d), "0/99/99 k0 99:99:99.100 o0");
    d.any = 2024;
    d.mes = 99;
    d.dia = 5;
    d.tipus_hora = TIPUS_HORA_DESPLACAMENT;
    d.hora = 10;
    d.minut = 5;
    d.segon = 0;
    d.centesimes = 0;
    d.desplacament = -60;
    EXPECT_EQ(NormalitzaDataHora(&d, 0), 0);
    EXPECT_EQ(Camps(d), "2024/99/99 k0 99:99:99.100 o0");
    d.mes = 3;
    // The day became 99 in the first call, so the date is now 2024-03 without a day. With the
    // second argument at 1 such a date is refused and the whole record is cleared.
    EXPECT_EQ(NormalitzaDataHora(&d, 1), 1);
    EXPECT_EQ(d.any, 0);
    EXPECT_EQ(d.mes, 99);
    PERIODE p;
    IniciaPeriode(&p);
    EXPECT_EQ(p.marca, 0);
    EXPECT_EQ(p.fi.any, 0);
}

TEST(FormaCompacta, Reading)
{
    // A bad part does not always make the reading fail. The result is 1 only when no usable year
    // is found; otherwise the bad part and the smaller ones become unknown and the result is 0.
    struct Cas {
        const char *text;
        int resultat;
        const char *camps;
    };
    // The digits are read as one number from the right, so "12" after the date is 12 hundredths
    // and not 12 hours. In "20240230" only the day is lost, in "20241301" the month and the day.
    // Minute 61 keeps the hour and loses the rest, and a malformed zone leaves the time as plain
    // local time.
    const Cas casos[] = {
        {"20240115", 0, "2024/1/15 k0 99:99:99.100 o0"},
        {"20240230", 0, "2024/2/99 k0 99:99:99.100 o0"},
        {"20241301", 0, "2024/99/99 k0 99:99:99.100 o0"},
        {"20249999", 0, "2024/99/99 k0 99:99:99.100 o0"},
        {"99990101", 1, "0/99/99 k0 99:99:99.100 o0"},
        {"20240115 25000000", 0, "2024/1/15 k0 99:99:99.100 o0"},
        {"20240115 12000000+01x0", 0, "2024/1/15 k1 12:0:0.0 o0"},
        {"20240115 12", 0, "2024/1/15 k1 0:0:0.12 o0"},
        {"20240115 13450000+0100", 0, "2024/1/15 k3 13:45:0.0 o-60"},
        {"20240115 13450000-0530", 0, "2024/1/15 k3 13:45:0.0 o330"},
        {"20240115 12000000Z", 0, "2024/1/15 k2 12:0:0.0 o0"},
        {"20240115 12000000U", 0, "2024/1/15 k2 12:0:0.0 o0"},
        {"20240115 12000000S", 0, "2024/1/15 k4 12:0:0.0 o0"},
        {"20240115 12610000", 0, "2024/1/15 k1 12:99:99.100 o0"},
        {"20240115 12306100", 0, "2024/1/15 k1 12:30:99.100 o0"},
        {"20240115 ab", 0, "2024/1/15 k0 99:99:99.100 o0"},
        {"-0100101", 0, "-10/1/1 k0 99:99:99.100 o0"},
        {"  \t20240115  \t 10000000", 0, "2024/1/15 k1 10:0:0.0 o0"},
        {"", 1, "0/99/99 k0 99:99:99.100 o0"},
        {"   ", 1, "0/99/99 k0 99:99:99.100 o0"},
        {"abc", 1, "0/99/99 k0 99:99:99.100 o0"},
        {"1.5.3", 1, "0/99/99 k0 99:99:99.100 o0"},
        {"9999999999", 1, "0/99/99 k0 99:99:99.100 o0"},
        {"20230229", 0, "2023/2/99 k0 99:99:99.100 o0"},
    };
    for (const auto &c : casos) {
        int r;
        DATA_HORA d = Llegeix(c.text, &r);
        EXPECT_EQ(r, c.resultat) << c.text;
        EXPECT_EQ(Camps(d), c.camps) << c.text;
    }
    int r;
    // A null text must also leave a cleared record, since the caller's record was never
    // initialised.
    DATA_HORA d = Llegeix(nullptr, &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(d.any, 0);
}

TEST(FormaCompacta, SolarTimeRefusedByFlagsAndMessages)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    // The flag is passed by address, so there are three cases: null accepts solar time, as the
    // table above shows, 0 refuses it and 1 accepts it.
    uint8_t sense_solar = 0, amb_solar = 1;
    int r;
    Llegeix("20240115 12000000S", &r, &sense_solar);
    EXPECT_EQ(r, 1);
    Llegeix("20240115 12000000S", &r, &amb_solar);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(tvtest::User().boxes.empty()) << "no messages without the show flag";

    DATA_HORA d;
    // With section, key and file the message names all three and the value. Without section and
    // file, as in the second call, a general message about the parameter is shown.
    EXPECT_EQ(Cadena_a_DataHora("99990101", &d, "SECCIO", "Clau", "C:\\f.rel", 1, nullptr), 1);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Wrong value 99990101 in key Clau in section [SECCIO] in file C:\\f.rel.");
    EXPECT_EQ(Cadena_a_DataHora("xx 10", &d, nullptr, "Clau", nullptr, 1, nullptr), 1);
    EXPECT_EQ(tvtest::DarreraCaixa(), "Parameter 'Date' is incorrect.");
}

TEST(FormaCompacta, ZoneTexts)
{
    struct Cas {
        const char *text;
        int resultat;
        int16_t despl;
    };
    // The text must have five characters, with minutes below 60 and at most 16 hours. The sign is
    // turned round: "+0130" gives -(60 + 30) = -90.
    const Cas casos[] = {{"+1659", 1, 0}, {"+1600", 0, -960}, {"-0530", 0, 330}, {"+0130", 0, -90},
                         {"+0060", 1, 0},  {"+013", 1, 0},     {"+01300", 1, 0}, {"+1x00", 1, 0},
                         {"-1600", 0, 960}, {"00000", 0, 0}};
    for (const auto &c : casos) {
        // The start value 77 shows that a refused text still writes 0 to the offset.
        int16_t d = 77;
        EXPECT_EQ(Cadena_a_DesplacamentUTC(c.text, &d), c.resultat) << c.text;
        EXPECT_EQ(d, c.despl) << c.text;
    }
    // Writing turns the sign back, so -60 becomes +0100. The ISO form adds a colon and gives an
    // empty text for an unknown offset.
    EXPECT_STREQ(DesplacamentUTC_a_Cadena(-60), "+0100");
    EXPECT_STREQ(DesplacamentUTC_a_Cadena(330), "-0530");
    EXPECT_STREQ(DesplacamentUTC_a_Cadena(0), "+0000");
    EXPECT_STREQ(DesplacamentUTC_a_CadenaISO(-330), "+05:30");
    EXPECT_STREQ(DesplacamentUTC_a_CadenaISO(DESPLACAMENT_UTC_DESCONEGUT), "");
}

TEST(FormaCompacta, WritingAndRoundTrip)
{
    DATA_HORA d = Llegeix("20240115");
    // The month is made unknown by hand; normalising then drops the day, and the unknown parts are
    // written as 99.
    d.mes = 99;
    NormalitzaDataHora(&d, 0);
    EXPECT_EQ(Compacta(d), "20249999");
    d = Llegeix("20240115 13450000");
    // Unknown hundredths have no mark in the compact form: 100 is written as 00, so the difference
    // is lost when the text is read again.
    d.centesimes = 100;
    EXPECT_EQ(Compacta(d), "20240115 13450000");
    DATA_HORA buida;
    IniciaDataHora(&buida);
    EXPECT_EQ(Compacta(buida), "");
    // Only texts already in the written form come back the same. A time ending in U is read as
    // UTC, which is written with Z, so it is not in this list.
    for (const char *t : {"20240115", "20240115 13450012+0100", "20240115 12000000Z", "20240115 12000000S",
                          "-0100101", "20240115 23595999-0530", "20240115 00000000"}) {
        EXPECT_EQ(Compacta(Llegeix(t)), t);
    }
    d = Llegeix("20240115 12000000+0100");
    d.desplacament = DESPLACAMENT_UTC_DESCONEGUT;
    EXPECT_EQ(Compacta(d), "20240115 12000000") << "an unknown offset writes no zone";
}

TEST(ComparaDates, SameZone)
{
    struct Cas {
        const char *a, *b;
        int esperat;
    };
    // Unknown parts sort before known ones, so 20249999 comes before 20240501 although its digits
    // are larger. With equal digits the time kind decides, and local time comes before UTC. "2024"
    // is read as month 20 and day 24 without a year, which puts it first.
    const Cas casos[] = {
        {"20249999", "20240501", -1},
        {"20240501", "20249999", 1},
        {"", "20240501", -1},
        {"20240501", "", -1},
        {"", "", 0},
        {"20240501 10000000", "20240501 10000000Z", -1},
        {"20240501 10000000", "20240501 10000000", 0},
        {"20240501", "20240501 10000000", -1},
        {"20240501 10000000", "20240501", 1},
        {"20240501 10", "20240501 11", -1},
        {"20239999", "20249999", -1},
        {"2024", "20249999", -1},
        {"-0010101", "00010101", -1},
        {"20240501 10300000", "20240501 10250000", 1},
    };
    for (const auto &c : casos) {
        DATA_HORA a = Llegeix(c.a), b = Llegeix(c.b);
        EXPECT_EQ(ComparaDataHoraMateixaZona(&a, &b, 0), c.esperat) << c.a << " vs " << c.b;
    }
    DATA_HORA a = Llegeix("20240501 10000000"), b = Llegeix("20240501 10000000");
    // With the last argument at 1 a second record equal to the first is cleared, a way to drop the
    // end of a period that equals its begin.
    EXPECT_EQ(ComparaDataHoraMateixaZona(&a, &b, 1), 0);
    EXPECT_EQ(b.any, 0);
    EXPECT_EQ(b.centesimes, 100);
    EXPECT_EQ(a.any, 2024) << "only the second record is cleared";
}

TEST(ComparaDates, AcrossZones)
{
    // Both are 10:00 UTC, so they are equal although no time field agrees.
    DATA_HORA a = Llegeix("20240501 12000000+0200"), b = Llegeix("20240501 10000000Z");
    EXPECT_EQ(ComparaDataHora(&a, &b, 0), 0);
    EXPECT_EQ(ComparaDataHora(&b, &a, 0), 0);
    EXPECT_EQ(a.hora, 12) << "the caller's records stay";
    DATA_HORA c = Llegeix("20240501 11000000+0100"), e = Llegeix("20240501 12000000+0200");
    EXPECT_EQ(ComparaDataHora(&c, &e, 1), 0);
    EXPECT_EQ(e.any, 0) << "cleared through the comparison of converted copies";
    DATA_HORA f = Llegeix("20240501 00300000+0100"), g = Llegeix("20240430 23000000Z");
    EXPECT_EQ(ComparaDataHora(&f, &g, 0), 1) << "23:30 UTC is after 23:00 UTC";
    EXPECT_EQ(ComparaDataHoraMateixaZona(&f, &g, 0), 1);
    // 00:30+0100 is 23:30 UTC on the day before, fifteen minutes earlier than the other. Comparing
    // the fields alone would put 1 May after 30 April and give the opposite answer.
    DATA_HORA h = Llegeix("20240501 00300000+0100"), k = Llegeix("20240430 23450000Z");
    EXPECT_EQ(ComparaDataHora(&h, &k, 0), -1);
}

TEST(ComparaDates, RecordsPeriodsAndLists)
{
    DATA_HORA a = Llegeix("20240501 10000000"), b = a;
    EXPECT_EQ(DifereixenDataHora(&a, &b), 0);
    b.longitud = 3;
    EXPECT_EQ(DifereixenDataHora(&a, &b), 0) << "the longitude is not compared";
    b.desplacament = 5;
    EXPECT_EQ(DifereixenDataHora(&a, &b), 1);
    // Two null records are equal, and a null one differs from any real record.
    EXPECT_EQ(DifereixenDataHora(nullptr, nullptr), 0);
    EXPECT_EQ(DifereixenDataHora(&a, nullptr), 1);

    PERIODE p, q;
    IniciaPeriode(&p);
    p.inici = Llegeix("20240101");
    p.fi = Llegeix("20240131");
    q = p;
    // Mind the two conventions: comparing two periods gives 0 when they are equal, while comparing
    // two lists gives 1 when they are equal.
    EXPECT_EQ(ComparaPeriodes(&p, &q), 0);
    q.marca = 1;
    EXPECT_EQ(ComparaPeriodes(&p, &q), 1);
    EXPECT_EQ(ComparaLlistesPeriodes(0, nullptr, 0, nullptr), 1);
    // The second count is 2 but p is a single record, so the counts must be compared before any
    // record is read.
    EXPECT_EQ(ComparaLlistesPeriodes(1, &p, 2, &p), 0);
    EXPECT_EQ(ComparaLlistesPeriodes(1, &p, 1, &q), 0);
    q.marca = 0;
    EXPECT_EQ(ComparaLlistesPeriodes(1, &p, 1, &q), 1);

    EXPECT_EQ(EsPeriodeInstant(&p), 0);
    // A period counts as an instant when its end equals its begin, and also when the end is not
    // set.
    p.fi = p.inici;
    EXPECT_EQ(EsPeriodeInstant(&p), 1);
    IniciaDataHora(&p.fi);
    EXPECT_EQ(EsPeriodeInstant(&p), 1);
}

TEST(SumaMinuts, AddMinutesTable)
{
    struct Cas {
        const char *data;
        int16_t minuts;
        const char *esperat;
    };
    // Covers month ends, leap days, year ends and the limits of the 16-bit minutes. 32767 minutes
    // are 22 days, 18 hours and 7 minutes, which takes 15 January 10:00 to 7 February 04:07. A
    // date without time moves by whole days.
    const Cas casos[] = {
        {"20240301 00300000", -60, "20240229 23300000"},
        {"20231231 23000000", 90, "20240101 00300000"},
        {"20240101 00000000", -1, "20231231 23590000"},
        {"20240228 23000000", 60, "20240229 00000000"},
        {"20230228 23300000", 30, "20230301 00000000"},
        {"20240115 10000000", 32767, "20240207 04070000"},
        {"20240115 10000000", -32768, "20231223 15520000"},
        {"20240115", 1440, "20240116"},
    };
    for (const auto &c : casos) {
        DATA_HORA d = Llegeix(c.data);
        EXPECT_EQ(SumaMinutsDataHora(c.minuts, &d), 0);
        EXPECT_EQ(Compacta(d), c.esperat) << c.data << " + " << c.minuts;
    }
    DATA_HORA d = Llegeix("20240115 10");
    d.hora = 10;
    d.minut = 99;
    d.segon = 99;
    d.centesimes = 100;
    DATA_HORA abans = d;
    SumaMinutsDataHora(30, &d);
    EXPECT_EQ(Camps(d), Camps(abans)) << "unknown minutes are left alone";
}

// Compares 3000 random sums with the C library. The work is done in UTC with timegm and gmtime_r,
// so the machine's zone and its clock changes play no part. The fixed seed makes a failure
// repeatable through its index.
TEST(SumaMinuts, AddMinutesAgainstTimegm)
{
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> any(1, 3000), mes(1, 12), hora(0, 23), minut(0, 59),
        minuts(-32768, 32767);
    for (int i = 0; i < 3000; i++) {
        DATA_HORA d;
        IniciaDataHora(&d);
        d.any = int16_t(any(rng));
        d.mes = uint8_t(mes(rng));
        // The day is drawn last, because its upper limit depends on the month and year already
        // chosen.
        d.dia = uint8_t(std::uniform_int_distribution<int>(1, DiesMes(d.mes, d.any))(rng));
        d.tipus_hora = TIPUS_HORA_LOCAL;
        d.hora = uint8_t(hora(rng));
        d.minut = uint8_t(minut(rng));
        d.segon = 0;
        d.centesimes = 0;
        int16_t m = int16_t(minuts(rng));
        struct tm tm {};
        // struct tm counts years from 1900 and months from 0, so both are shifted here and back
        // again in the checks.
        tm.tm_year = d.any - 1900;
        tm.tm_mon = d.mes - 1;
        tm.tm_mday = d.dia;
        tm.tm_hour = d.hora;
        tm.tm_min = d.minut;
        time_t t = timegm(&tm) + time_t(m) * 60;
        struct tm r;
        gmtime_r(&t, &r);
        SumaMinutsDataHora(m, &d);
        ASSERT_EQ(d.any, r.tm_year + 1900) << i;
        ASSERT_EQ(d.mes, r.tm_mon + 1) << i;
        ASSERT_EQ(d.dia, r.tm_mday) << i;
        ASSERT_EQ(d.hora, r.tm_hour) << i;
        ASSERT_EQ(d.minut, r.tm_min) << i;
    }
}

TEST(ConversioHores, UtcAndSolarTime)
{
    // The output holds a known date first, to show that a refused conversion does not touch it.
    DATA_HORA out = Llegeix("19990101");
    DATA_HORA local = Llegeix("20240501 10000000");
    // Plain local time has no offset, so it cannot be converted to UTC.
    EXPECT_EQ(DataHora_a_UTC(&local, &out), 1);
    EXPECT_EQ(out.any, 1999) << "left as it was";
    DATA_HORA off = Llegeix("20240501 01000000+0200");
    ASSERT_EQ(DataHora_a_UTC(&off, &out), 0);
    EXPECT_EQ(Compacta(out), "20240430 23000000Z");
    off.desplacament = DESPLACAMENT_UTC_DESCONEGUT;
    EXPECT_EQ(DataHora_a_UTC(&off, &out), 1);

    DATA_HORA solar = Llegeix("20240501 12000000S");
    // One degree of longitude is four minutes, so 15 degrees east are 60 minutes and solar noon is
    // 11:00 UTC.
    solar.longitud = 15;
    ASSERT_EQ(DataHora_a_UTC(&solar, &out), 0);
    EXPECT_EQ(Compacta(out), "20240501 11000000Z");
    DATA_HORA utc = Llegeix("20240501 11000000Z");
    utc.longitud = 15;
    ASSERT_EQ(DataHora_a_HoraSolar(&utc, &out), 0);
    EXPECT_EQ(Compacta(out), "20240501 12000000S");
    DATA_HORA amb_zona = Llegeix("20240501 13000000+0200");
    // The zone is removed first, 13:00+0200 being 11:00 UTC, and then 30 degrees west take off 120
    // minutes, which gives 09:00.
    amb_zona.longitud = -30;
    ASSERT_EQ(DataHora_a_HoraSolar(&amb_zona, &out), 0);
    EXPECT_EQ(Compacta(out), "20240501 09000000S");
    // Longitudes beyond 180 degrees are refused. A huge value must be caught before it is turned
    // into an integer, where it would not fit.
    solar.longitud = 2.9e301;
    EXPECT_EQ(HoraSolar_a_UTC(&solar, &out), 1);
    solar.longitud = 181;
    EXPECT_EQ(HoraSolar_a_UTC(&solar, &out), 1);
    EXPECT_EQ(DataHora_a_HoraSolar(&local, &out), 1);

    int16_t m = 0;
    // 2.17 degrees are 8.68 minutes, and the fraction is cut towards zero: 8 to the east and -8 to
    // the west, not 9.
    EXPECT_EQ(MinutsLongitud(2.17, &m), 0);
    EXPECT_EQ(m, 8);
    EXPECT_EQ(MinutsLongitud(-2.17, &m), 0);
    EXPECT_EQ(m, -8);
    EXPECT_EQ(MinutsLongitud(-2.9e301, &m), 1);
    EXPECT_EQ(MinutsLongitud(INFINITY, &m), 1);
    EXPECT_EQ(MinutsLongitud(1, nullptr), 1);
}

TEST(PeriodesDates, MiddleOfADay)
{
    // The middle is found only inside one day and with one time kind. Between 10:00 and 11:30 it
    // is 10:45.
    PERIODE p;
    IniciaPeriode(&p);
    p.inici = Llegeix("20240501 10000000");
    p.fi = Llegeix("20240501 11300000");
    DATA_HORA m;
    ASSERT_EQ(DataHoraMitjanaPeriode(&p, &m), 0);
    EXPECT_EQ(Camps(m), "2024/5/1 k1 10:45:0.0 o0");
    // When the hundredths of one end are unknown, those of the middle are unknown too.
    p.fi.centesimes = 100;
    ASSERT_EQ(DataHoraMitjanaPeriode(&p, &m), 0);
    EXPECT_EQ(Camps(m), "2024/5/1 k1 10:45:0.100 o0");
    p.fi = Llegeix("20240502 11300000");
    EXPECT_EQ(DataHoraMitjanaPeriode(&p, &m), 1);
    p.fi = Llegeix("20240501 11300000Z");
    EXPECT_EQ(DataHoraMitjanaPeriode(&p, &m), 1) << "different time kinds";
    // Two equal dates without time give that same date.
    p.inici = Llegeix("20240501");
    p.fi = Llegeix("20240501");
    ASSERT_EQ(DataHoraMitjanaPeriode(&p, &m), 0);
    EXPECT_EQ(Compacta(m), "20240501");
}

TEST(PeriodesDates, Lists)
{
    // The list and its count start empty and are passed by address, as adding a period can move
    // the block. The caller frees it.
    PERIODE *llista = nullptr;
    int32_t n = 0;
    PERIODE p;
    IniciaPeriode(&p);
    p.inici = Llegeix("20240101");
    p.fi = Llegeix("20240131");
    EXPECT_EQ(AfegeixPeriodeALlista(&llista, &n, &p), 0);
    EXPECT_EQ(AfegeixPeriodeALlista(&llista, &n, &p), 0);
    EXPECT_EQ(n, 1) << "an equal period is not added twice";
    PERIODE instant;
    IniciaPeriode(&instant);
    instant.inici = Llegeix("20240301 10000000+0100");
    EXPECT_EQ(AfegeixPeriodeALlista(&llista, &n, &instant), 0);
    // 09:00 UTC is the instant 10:00+0100 already in the list, so presence is judged across zones
    // and not field by field.
    instant.inici = Llegeix("20240301 09000000Z");
    EXPECT_EQ(AfegeixPeriodeALlista(&llista, &n, &instant), 0);
    EXPECT_EQ(n, 2) << "the same instant in another zone is present";
    // A null period still adds an entry, and the count grows from 2 to 3.
    EXPECT_EQ(AfegeixPeriodeALlista(&llista, &n, nullptr), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(AfegeixPeriodesALlista(&llista, &n, &p, 1), 0);
    EXPECT_EQ(n, 3);

    PERIODE *copia = nullptr;
    int32_t nc = -1;
    EXPECT_EQ(CopiaLlistaPeriodes(&copia, &nc, llista, n), 0);
    EXPECT_EQ(ComparaLlistesPeriodes(n, llista, nc, copia), 1);
    free(copia);
    // A null source gives a null list and a count of 0, whatever count is passed with it. The old
    // copy was freed before, as the call overwrites the pointer.
    EXPECT_EQ(CopiaLlistaPeriodes(&copia, &nc, nullptr, 3), 0);
    EXPECT_EQ(copia, nullptr);
    EXPECT_EQ(nc, 0);
    free(llista);
}

TEST(LlistesDates, ReadingPeriods)
{
    tvtest::ObreTaulesMissatges();
    tvtest::ResetUser();
    int32_t n = -1;
    // A capacity of 0 and a null array ask the reader to allocate the list, which the caller
    // frees. Semicolons separate the periods and a comma separates begin from end.
    PERIODE *p = Cadena_a_LlistaPeriodes(&n, 0, nullptr, "20240101,20240101", nullptr, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(Compacta(p[0].inici), "20240101");
    EXPECT_EQ(p[0].fi.any, 0) << "an end equal to the begin is cleared";
    free(p);

    // A begin later than its end is exchanged with it, so callers get the two in order.
    p = Cadena_a_LlistaPeriodes(&n, 0, nullptr, "20240131,20240101", nullptr, nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(Compacta(p[0].inici), "20240101");
    EXPECT_EQ(Compacta(p[0].fi), "20240131");
    free(p);

    // An empty item between two separators is skipped and does not count.
    p = Cadena_a_LlistaPeriodes(&n, 0, nullptr, "20240101;;20240301", nullptr, nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(Compacta(p[1].inici), "20240301");
    free(p);

    // In the first item only the end is valid, so it becomes the begin of a single date. In the
    // second the Z of the end is dropped, as the begin is plain local time.
    p = Cadena_a_LlistaPeriodes(&n, 0, nullptr, " xx , 20240301 ;20240101 10000000,20240101 12000000Z", nullptr,
                                nullptr, nullptr, nullptr, 0);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(Compacta(p[0].inici), "20240301") << "an invalid begin takes the end";
    EXPECT_EQ(p[0].fi.any, 0);
    EXPECT_EQ(Compacta(p[1].fi), "20240101 12000000") << "the end takes the begin's time kind";
    free(p);

    // The two null results differ in the count: a blank text leaves it as it was, while a text
    // with no valid item sets it to 0. A caller that reads the count must set it first.
    n = 5;
    EXPECT_EQ(Cadena_a_LlistaPeriodes(&n, 0, nullptr, "  ", nullptr, nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(n, 5) << "a blank text writes no count";
    EXPECT_EQ(Cadena_a_LlistaPeriodes(&n, 0, nullptr, "x;y", nullptr, nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(n, 0);
    // End dates are reported whatever the show flag.
    tvtest::ResetUser();
    p = Cadena_a_LlistaPeriodes(&n, 0, nullptr, "20240101,99990101", nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(tvtest::User().boxes.size(), 1u);
    free(p);

    PERIODE propi[3];
    // With an array of the caller's own the result is that array, so it must not be freed. The
    // fourth date does not fit and is left out without failure.
    p = Cadena_a_LlistaPeriodes(&n, 3, propi, "20240101;20240201;20240301;20240401", nullptr, nullptr, nullptr,
                                nullptr, 0);
    EXPECT_EQ(p, propi);
    EXPECT_EQ(n, 3) << "reading stops at the capacity";
    // The array still holds the three periods of the call before. Records past the one read are
    // set back to their initial state, so nothing old remains.
    p = Cadena_a_LlistaPeriodes(&n, 3, propi, "20240101", nullptr, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(propi[1].inici.any, 0);
    EXPECT_EQ(propi[2].fi.centesimes, 100);
}

TEST(LlistesDates, ReadingDatesAndWriting)
{
    int32_t n = 0;
    DATA_HORA *d = Cadena_a_LlistaDatesHora(&n, 0, nullptr, "20240101; 20240201 10000000Z ;x", nullptr, nullptr,
                                            nullptr, nullptr, 0);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(Compacta(d[1]), "20240201 10000000Z");
    // The text starts null, the same pointer then goes to each writer, and it is freed once at the
    // end.
    char *text = nullptr;
    EXPECT_EQ(LlistaDatesHora_a_Cadena(&text, n, d), 0);
    EXPECT_STREQ(text, "20240101;20240201 10000000Z");
    free(d);

    PERIODE p[3];
    for (auto &e : p) IniciaPeriode(&e);
    p[0].inici = Llegeix("20240101");
    p[0].fi = Llegeix("20240131");
    p[1].inici = Llegeix("20240301");
    p[1].marca = 1;
    p[2].inici = Llegeix("20240401");
    // The last argument at 1 leaves out the periods with their mark set, here the second one. At 0
    // they are written like the others.
    EXPECT_EQ(LlistaPeriodes_a_Cadena(&text, 3, p, 0), 0);
    EXPECT_STREQ(text, "20240101,20240131;20240301;20240401");
    EXPECT_EQ(LlistaPeriodes_a_Cadena(&text, 3, p, 1), 0);
    EXPECT_STREQ(text, "20240101,20240131;20240401");
    EXPECT_EQ(LlistaPeriodes_a_Cadena(&text, 2, p, 1), 0);
    EXPECT_STREQ(text, "20240101,20240131;") << "a left-out last period leaves the separator";
    free(text);
}

TEST(Iso8601, WritingAndReading)
{
    // Hundredths are written as thousandths, 25 becoming .250. When they are unknown, at 100, the
    // fraction is left out altogether.
    DATA_HORA d = Llegeix("20240115 13453025Z");
    EXPECT_STREQ(DataHora_a_CadenaISO8601(&d), "2024-01-15T13:45:30.250Z");
    d = Llegeix("20240115 13450000+0100");
    EXPECT_STREQ(DataHora_a_CadenaISO8601(&d), "2024-01-15T13:45:00.000+01:00");
    d.centesimes = 100;
    EXPECT_STREQ(DataHora_a_CadenaISO8601(&d), "2024-01-15T13:45:00+01:00");
    d = Llegeix("20249999");
    // The form with time writes unknown parts as 00, so its text is not always a real date. The
    // date form stops at the last known part.
    EXPECT_STREQ(DataHora_a_CadenaISO8601(&d), "2024-00-00T00:00:00");
    EXPECT_STREQ(Data_a_CadenaISO8601(&d), "2024");
    d = Llegeix("20240199");
    EXPECT_STREQ(DataHora_a_CadenaISO8601(&d), "2024-01-00T00:00:00");
    EXPECT_STREQ(Data_a_CadenaISO8601(&d), "2024-01");
    d = Llegeix("20240115 13");
    d.minut = 99;
    NormalitzaDataHora(&d, 0);
    EXPECT_STREQ(DataHora_a_CadenaISO8601(&d), "2024-01-15T00:00:00") << "hour 0 from the digits, minutes unknown";
    EXPECT_STREQ(DataHora_a_CadenaISO8601(nullptr), "");
    EXPECT_STREQ(Data_a_CadenaISO8601(&d), "2024-01-15");

    struct Cas {
        const char *text, *camps;
    };
    // A fraction is read by position, .5 being 50 hundredths, and .123 is cut to 12. Missing
    // seconds become unknown. The offset changes sign as in the compact form, so -05:00 is stored
    // as 300.
    const Cas casos[] = {
        {"2024-01-15T13:45:30.25-05:00", "2024/1/15 k3 13:45:30.25 o300"},
        {"2024-01-15T13:45:30", "2024/1/15 k1 13:45:30.100 o0"},
        {"2024-01-15T13:45:30Z", "2024/1/15 k2 13:45:30.100 o0"},
        {"2024-01-15T13:45+01:30", "2024/1/15 k3 13:45:99.100 o-90"},
        {"2024-01-15", "2024/1/15 k0 99:99:99.100 o0"},
        {"2024-03", "2024/3/99 k0 99:99:99.100 o0"},
        {"2024", "2024/99/99 k0 99:99:99.100 o0"},
        {"2024-01-15T13:45:30.5", "2024/1/15 k1 13:45:30.50 o0"},
        {"2024-01-15T13:45:30.123", "2024/1/15 k1 13:45:30.12 o0"},
        {"2024-01-15T13:45-14:00", "2024/1/15 k3 13:45:99.100 o840"},
        // Offsets the record cannot hold are refused, never wrapped or overflowed.
        {"2024-01-15T13:45+600:00", "0/99/99 k0 99:99:99.100 o0"},
        {"2024-01-15T13:45-99999999999:00", "0/99/99 k0 99:99:99.100 o0"},
        {"2024-01-15T13:45+01:75", "0/99/99 k0 99:99:99.100 o0"},
        {"2024-01-15T13:45+01:-5", "0/99/99 k0 99:99:99.100 o0"},
    };
    for (const auto &c : casos) {
        DATA_HORA r;
        // The result is 0 even for a refused offset. Those cases show themselves only by the
        // cleared record, so a caller has to look at the year.
        EXPECT_EQ(CadenaISO8601_a_DataHora(&r, c.text), 0);
        EXPECT_EQ(Camps(r), c.camps) << c.text;
    }
}

TEST(TextosLlegibles, DatesAndTimes)
{
    tvtest::ObreTaulesMissatges();
    char out[128];
    DATA_HORA d = Llegeix("20240115");
    d.mes = 99;
    NormalitzaDataHora(&d, 0);
    // Unknown day and month are written as blanks of the same width, which keeps the text at 10
    // characters.
    EXPECT_EQ(Data_a_CadenaDMA(&d, out, sizeof out), 10);
    EXPECT_STREQ(out, "  -  -2024");
    d = Llegeix("20240199");
    Data_a_CadenaDMA(&d, out, sizeof out);
    EXPECT_STREQ(out, "  -01-2024");
    DATA_HORA buida;
    IniciaDataHora(&buida);
    // A record without a date gives an empty text and the result 1, not a length of 0.
    EXPECT_EQ(Data_a_CadenaDMA(&buida, out, sizeof out), 1);
    EXPECT_STREQ(out, "");
    char petit[4];
    d = Llegeix("20240115");
    EXPECT_EQ(Data_a_CadenaDMA(&d, petit, sizeof petit), 10) << "the whole length, the text cut";
    EXPECT_STREQ(petit, "15-");

    d = Llegeix("20240115 13453025");
    Hora_a_Cadena(&d, out, sizeof out);
    EXPECT_STREQ(out, "13:45:30.25");
    // The text is shortened from the right: without hundredths it ends at the seconds, and without
    // seconds at the minutes.
    d.centesimes = 100;
    Hora_a_Cadena(&d, out, sizeof out);
    EXPECT_STREQ(out, "13:45:30");
    d.segon = 99;
    d.centesimes = 100;
    Hora_a_Cadena(&d, out, sizeof out);
    EXPECT_STREQ(out, "13:45");
    d = Llegeix("20240115");
    EXPECT_EQ(Hora_a_Cadena(&d, out, sizeof out), 1);
    EXPECT_STREQ(out, "");

    d = Llegeix("20240115 13450000+0100");
    DataHora_a_CadenaLlegible(&d, 1, out, sizeof out);
    EXPECT_STREQ(out, "15-01-2024 13:45:00.00 (Local clock time, +01:00)");
    d = Llegeix("20240115 13450000Z");
    DataHora_a_CadenaLlegible(&d, 1, out, sizeof out);
    EXPECT_STREQ(out, "15-01-2024 13:45:00.00 (UTC time)");
    d = Llegeix("20240115 13450000S");
    DataHora_a_CadenaLlegible(&d, 1, out, sizeof out);
    EXPECT_STREQ(out, "15-01-2024 13:45:00.00 (Local mean solar time)");
    d = Llegeix("20240115");
    // A date without time keeps the blank that would come before the time, so the length is 11 and
    // not 10.
    EXPECT_EQ(DataHora_a_CadenaLlegible(&d, 1, out, sizeof out), 11);
    EXPECT_STREQ(out, "15-01-2024 ");
}

TEST(TextosLlegibles, Periods)
{
    tvtest::ObreTaulesMissatges();
    char out[200];
    PERIODE p;
    IniciaPeriode(&p);
    // Both ends are local times with an offset, so the note is written once after the second one,
    // with the two offsets joined. The last argument adds the modal data text.
    p.inici = Llegeix("20240115 10000000+0100");
    p.fi = Llegeix("20240620 10000000+0200");
    Periode_a_CadenaLlegible(&p, 1, out, sizeof out, 1, 1);
    EXPECT_STREQ(out,
                 "[ 15-01-2024 10:00:00.00 , 20-06-2024 10:00:00.00 (Local clock time, +01:00 and +02:00) ] (modal data)");
    p.inici = Llegeix("20240115");
    p.fi = Llegeix("20240620");
    Periode_a_CadenaLlegible(&p, 1, out, sizeof out, 1, 0);
    EXPECT_STREQ(out, "[ 15-01-2024 , 20-06-2024 ]");
    IniciaDataHora(&p.fi);
    Periode_a_CadenaLlegible(&p, 1, out, sizeof out, 1, 0);
    EXPECT_STREQ(out, "15-01-2024");
    // Only the end has a time here, so the note on the time kind goes with it alone.
    p.fi = Llegeix("20240620 12000000Z");
    Periode_a_CadenaLlegible(&p, 1, out, sizeof out, 1, 0);
    EXPECT_STREQ(out, "[ 15-01-2024 , 20-06-2024 12:00:00.00 (UTC time) ]");
    // The two dates and their separator take 10 + 3 + 10 = 23 characters, which with the
    // terminator fill this buffer exactly.
    char petit[24];
    Periode_a_CadenaLlegible(&p, 0, petit, sizeof petit, 1, 0);
    EXPECT_STREQ(petit, "15-01-2024 , 20-06-2024") << "no room for the brackets";
    IniciaPeriode(&p);
    EXPECT_EQ(Periode_a_CadenaLlegible(&p, 1, out, sizeof out, 1, 0), 0);
}

TEST(TextHora, Normalise)
{
    tvtest::ObreTaulesMissatges();
    struct Cas {
        const char *text;
        int resultat;
        const char *esperat;
    };
    // A time of 11 characters is turned in place into 8 digits, with blanks as 99 from the first
    // unknown part on. Hour 25 or a blank hour makes the whole time unknown and still gives 1.
    // Minute 61, a letter as separator or a shorter text is refused with 0, and the text stays as
    // it was. The limit for minutes and seconds is 60, included.
    const Cas casos[] = {
        {"12:30:45.50", 1, "12304550"}, {"12:  :  .  ", 1, "12999900"}, {"12:30", 0, "12:30"},
        {"   ", 1, "99999999"},        {"25:00:00.00", 1, "99999999"}, {"  :10:00.00", 1, "99999999"},
        {"12-30/45 50", 1, "12304550"}, {"12:61:00.00", 0, "12:61:00.00"}, {"12x30:45.50", 0, "12x30:45.50"},
        {"12:30:45.5", 0, "12:30:45.5"}, {"12:60:60.99", 1, "12606099"},
    };
    for (const auto &c : casos) {
        char t[32];
        strcpy(t, c.text);
        EXPECT_EQ(NormalitzaTextHora(t, 0), c.resultat) << c.text;
        EXPECT_STREQ(t, c.esperat) << c.text;
    }
    tvtest::ResetUser();
    // The blanks at the end show that the message quotes the text without them.
    char t[32] = "12:30   ";
    EXPECT_EQ(NormalitzaTextHora(t, 1), 0);
    EXPECT_EQ(tvtest::DarreraCaixa(),
              "Invalid hour format or invalid hour (12:30). Please use the format 23:59:59.99.");
}

TEST(AltresTextosData, BuildDate)
{
    // The result has 16 characters, so 17 bytes hold it exactly with the terminator.
    char out[17];
    // Reads the fixed form of __DATE__, in which a day below 10 is padded with a blank. "Jan 5
    // 2024" with a single blank is therefore refused. The month is matched whatever its case, and
    // a refused or null text gives an empty result.
    EXPECT_STREQ(DataHoraCompilacio_a_Cadena("Jan  5 2024", "09:07:03", out), "05-01-2024 09:07");
    EXPECT_STREQ(DataHoraCompilacio_a_Cadena("dec 25 1999", "23:59:59", out), "25-12-1999 23:59");
    EXPECT_STREQ(DataHoraCompilacio_a_Cadena("Xyz  5 2024", "09:07:03", out), "");
    EXPECT_STREQ(DataHoraCompilacio_a_Cadena("??? ?? ????", "09:07:03", out), "");
    EXPECT_STREQ(DataHoraCompilacio_a_Cadena("Jan 5 2024", "09:07:03", out), "");
    EXPECT_STREQ(DataHoraCompilacio_a_Cadena("Jan  5 2024", "09:0", out), "");
    EXPECT_STREQ(DataHoraCompilacio_a_Cadena(nullptr, "09:07", out), "");
    // The compiler's own build date has the form read.
    EXPECT_EQ(strlen(DataHoraCompilacio_a_Cadena(__DATE__, __TIME__, out)), 16u);
}

TEST(AltresTextosData, SystemNumberFormat)
{
    tvtest::ObreTaulesMissatges();
    char out[64];
    EXPECT_EQ(FormataNombreSistema("1234567.891", out, sizeof out, nullptr), 0);
    EXPECT_STREQ(out, "1,234,567.89");
    // The members are three decimals, a leading zero, groups of three, the decimal and thousands
    // separators and the negative order, where 1 puts the sign directly before the number.
    NUMBERFMTA f{3, 1, 3, (LPSTR) ",", (LPSTR) ".", 1};
    EXPECT_EQ(FormataNombreSistema("-0.5", out, sizeof out, &f), 0);
    EXPECT_STREQ(out, "-0,500");
    tvtest::ResetUser();
    // On failure the output gets the input text unchanged, so the caller still has something to
    // show.
    EXPECT_EQ(FormataNombreSistema("12a", out, sizeof out, nullptr), 1);
    EXPECT_STREQ(out, "12a");
    EXPECT_EQ(tvtest::DarreraCaixa(), "Error GetNumberFormat(12a) : The parameter is incorrect.\r\n\n");
    EXPECT_EQ(FormataNombreSistema(nullptr, out, sizeof out, nullptr), 1);
}

TEST(DataActual, TextsAgreeWithTheClock)
{
    // A fixed zone without clock changes makes the offset below a constant, +0530, on any machine
    // and day.
    tvtest::ZonaHoraria zona(tvtest::kZonaIndia);
    // The clock is read before the calls, so the checks on hour and seconds allow a small
    // difference for the time that passes between them.
    time_t abans = time(nullptr);
    std::string text = DonaTextDataHoraActual();
    // The text has 8 digits for the date, a blank and 8 for the time; the form with zone adds 5
    // more.
    ASSERT_EQ(text.size(), 17u);
    struct tm tm;
    localtime_r(&abans, &tm);
    char data[40];
    snprintf(data, sizeof data, "%04d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    EXPECT_EQ(text.substr(0, 8), data);
    EXPECT_EQ(DonaDataAvuiEnter(), atol(data));
    int d, m, y;
    EXPECT_EQ(DonaDataAvui(&d, &m, &y), tm.tm_mday);
    EXPECT_EQ(y, tm.tm_year + 1900);
    long hora = DonaHoraActualEnter();
    // The number is hours, minutes and seconds in decimal pairs, so dividing by 10000 leaves the
    // hour.
    EXPECT_NEAR(double(hora / 10000), tm.tm_hour, 1.0);
    EXPECT_LT(DonaHoraActualCentesimesEnter(), 24000000);
    EXPECT_NEAR(double(DonaTempsActual()), double(abans), 2.0);

    std::string amb_zona = DonaTextDataHoraActualAmbZona();
    ASSERT_EQ(amb_zona.size(), 22u);
    EXPECT_EQ(amb_zona.substr(17), "+0530");
    DATA_HORA ara;
    ASSERT_EQ(DonaDataHoraActual(&ara), 0);
    EXPECT_EQ(ara.tipus_hora, TIPUS_HORA_DESPLACAMENT);
    EXPECT_EQ(ara.desplacament, -330);
    ASSERT_EQ(DonaDataHoraActualLocal(&ara), 0);
    EXPECT_EQ(ara.tipus_hora, TIPUS_HORA_LOCAL);
    EXPECT_EQ(DonaDataHoraActual(nullptr), 1);
}

TEST(DataActual, ZoneFollowsDaylightTime)
{
    // Depending on the day of the run, zones with daylight time have a different offset. The
    // expected value is therefore taken from the system and not written as a constant.
    for (const char *tz : {tvtest::kZonaEuropa, tvtest::kZonaNovaYork, "UTC0"}) {
        tvtest::ZonaHoraria zona(tz);
        time_t t = time(nullptr);
        struct tm tm;
        localtime_r(&t, &tm);
        // tm_gmtoff is in seconds east of UTC, so 3600 becomes -60 in the record's convention.
        int16_t esperat = int16_t(-tm.tm_gmtoff / 60);
        DATA_HORA ara;
        ASSERT_EQ(DonaDataHoraActual(&ara), 0) << tz;
        EXPECT_EQ(ara.desplacament, esperat) << tz;
    }
}

TEST(DatesFitxers, ToDatesAndPeriods)
{
    tvtest::ZonaHoraria zona(tvtest::kZonaEuropa);
    // The third member is the day of the week, which SystemTimeToFileTime ignores.
    SYSTEMTIME st{2024, 1, 0, 15, 13, 45, 30, 250};
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    DATA_HORA d;
    // The file time is taken as already local: 13:45 stays 13:45 although a zone is set. The 250
    // milliseconds become 25 hundredths.
    ASSERT_EQ(FILETIME_a_DataHora(&ft, TIPUS_HORA_LOCAL, &d), 0);
    EXPECT_EQ(Camps(d), "2024/1/15 k1 13:45:30.25 o0");
    ASSERT_EQ(FILETIME_a_DataHora(&ft, TIPUS_HORA_DESPLACAMENT, &d), 0);
    EXPECT_EQ(d.tipus_hora, TIPUS_HORA_LOCAL) << "not today: the offset of today does not apply";
    // This value is beyond what the system converts, so the function fails and leaves a cleared
    // record.
    FILETIME dolent{0xFFFFFFFFu, 0xFFFFFFFFu};
    EXPECT_EQ(FILETIME_a_DataHora(&dolent, TIPUS_HORA_LOCAL, &d), 1);
    EXPECT_EQ(d.any, 0);

    // Today's date with time kind 3 keeps today's offset.
    time_t ara = time(nullptr);
    struct tm tm;
    localtime_r(&ara, &tm);
    // Noon of the current day is built from the local clock, because the offset is kept only when
    // the file's date is today.
    SYSTEMTIME avui{WORD(tm.tm_year + 1900), WORD(tm.tm_mon + 1), 0, WORD(tm.tm_mday), 12, 0, 0, 0};
    SystemTimeToFileTime(&avui, &ft);
    ASSERT_EQ(FILETIME_a_DataHora(&ft, TIPUS_HORA_DESPLACAMENT, &d), 0);
    EXPECT_EQ(d.tipus_hora, TIPUS_HORA_DESPLACAMENT);
    EXPECT_EQ(d.desplacament, int16_t(-tm.tm_gmtoff / 60));

    PERIODE p;
    // Without a second time the period is a single date, with its end unset.
    EXPECT_EQ(FILETIMEs_a_Periode(&ft, nullptr, TIPUS_HORA_LOCAL, &p), 0);
    EXPECT_EQ(p.fi.any, 0);
}

TEST(DatesFitxers, OfFilesOnDisk)
{
    tvtest::ZonaHoraria zona(tvtest::kZonaEuropa);
    std::string carpeta = tvtest::NewFolder("dates");
    // The names lie 260 bytes apart in one block. The period function gets only the address of the
    // first and a count, so this width must match the step it uses.
    char noms[3][260] = {};
    const time_t temps[2] = {1700000000, 1710000000};
    for (int i = 0; i < 2; i++) {
        std::string f = carpeta + "/f" + std::to_string(i);
        tvtest::WriteFile(f, "x");
        struct utimbuf u{temps[i], temps[i]};
        ASSERT_EQ(utime(f.c_str(), &u), 0);
        strcpy(noms[i], compat::WindowsPath(f).c_str());
    }
    strcpy(noms[2], compat::WindowsPath(carpeta + "/missing").c_str());

    FILETIME w;
    ASSERT_EQ(DonaDatesLocalsFitxer(noms[0], nullptr, &w), 0);
    SYSTEMTIME st;
    FileTimeToSystemTime(&w, &st);
    struct tm tm;
    localtime_r(&temps[0], &tm);
    EXPECT_EQ(st.wHour, tm.tm_hour);
    EXPECT_EQ(st.wDay, tm.tm_mday);
    FILETIME c;
    struct statx sx;
    // Not every file system records when a file was created, so these checks run only where statx
    // reports it. The file was made now but its last write was set back, so the creation time is
    // the later one.
    if (statx(AT_FDCWD, (carpeta + "/f0").c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        EXPECT_EQ(DonaDatesLocalsFitxer(noms[0], &c, &w), -1) << "created after its last write";
        EXPECT_EQ(DonaDatesLocalsFitxer(noms[0], &c, nullptr), -1) << "the creation time alone";
        EXPECT_EQ(DonaDatesLocalsFitxer(noms[0], nullptr, &w), 0) << "the last-write time alone";
    }
    EXPECT_EQ(DonaDatesLocalsFitxer(noms[2], nullptr, &w), 1);

    PERIODE p;
    // The third file is missing and is passed over. The period runs from the earliest to the
    // latest date of the two that exist.
    ASSERT_EQ(DonaPeriodeDatesFitxers(&p, 3, noms[0], 1), 0);
    char text[64];
    DataHora_a_Cadena(text, &p.inici);
    char esperat[64];
    // File times here are whole seconds, so the hundredths are 00. The comparison stops at 17
    // characters, before any zone.
    strftime(esperat, sizeof esperat, "%Y%m%d %H%M%S00", &tm);
    EXPECT_EQ(std::string(text).substr(0, 17), std::string(esperat));
    ASSERT_NE(p.fi.any, 0);
    struct tm tm2;
    localtime_r(&temps[1], &tm2);
    EXPECT_EQ(p.fi.dia, tm2.tm_mday);
    ASSERT_EQ(DonaPeriodeDatesFitxers(&p, 1, noms[0], 1), 0);
    EXPECT_EQ(p.fi.any, 0) << "one file: a single date";
    // A count of zero fails, while a list with only missing files succeeds with an empty period.
    // The caller must check the begin year as well as the result.
    EXPECT_EQ(DonaPeriodeDatesFitxers(&p, 0, noms[0], 1), 1);
    ASSERT_EQ(DonaPeriodeDatesFitxers(&p, 1, noms[2], 1), 0);
    EXPECT_EQ(p.inici.any, 0);
}

} // namespace

// "20" is read (year 0, month out of range) and counts as an item, but a period without a begin year is not
// written: such a list does not come back whole, by design.
TEST(LlistesDates, PeriodWithoutBeginYearIsReadButNotWritten)
{
    tvtest::ObreTaulesMissatges();
    int32_t n = -1;
    PERIODE *p = Cadena_a_LlistaPeriodes(&n, 0, nullptr, "20240201;20", nullptr, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(p[1].inici.any, 0);
    char *text = nullptr;
    EXPECT_EQ(LlistaPeriodes_a_Cadena(&text, n, p, 0), 0);
    // The separator is written although the second period gives no text. Reading this text again
    // skips the empty item and returns one period, not two.
    EXPECT_STREQ(text, "20240201;");
    free(text);
    free(p);
}
