-- The article-group table: an identity key, the 27 importable fields, the
-- scratch pad, the user id and the two timestamps.
CREATE TABLE ArtikelGroepstam (
    artg_Id int IDENTITY(1,1) NOT NULL PRIMARY KEY,
    artg_Artikelgroep int NOT NULL,
    artg_Omschrijving nvarchar(50) NULL,
    artg_AldocLeverancierskode nvarchar(200) NULL,
    artg_Merk nvarchar(50) NULL,
    artg_Merkkode nvarchar(10) NULL,
    artg_Assortimentsgroep int NOT NULL DEFAULT 0,
    artg_Inkoopkorting float NOT NULL DEFAULT 0,
    artg_GrtbkrekOmzet int NOT NULL DEFAULT 0,
    artg_GrtbkrekOmzetBtwLaag int NOT NULL DEFAULT 0,
    artg_GrtbkrekOmzetBtwNul int NOT NULL DEFAULT 0,
    artg_GrtbkrekVoorraad int NOT NULL DEFAULT 0,
    artg_GrtbkrekNietVoorraad int NOT NULL DEFAULT 0,
    artg_GrtbkrekKostprijsVerkopen int NOT NULL DEFAULT 0,
    artg_MinimumWinstmarge float NOT NULL DEFAULT 0,
    artg_Webgroep int NOT NULL DEFAULT 0,
    artg_BandenVoorkeursLev int NOT NULL DEFAULT 0,
    artg_BestOrdLaatsteVerkoopDagenAG int NOT NULL DEFAULT 0,
    artg_BestOrdLaatsteVanafPopkodeAG int NOT NULL DEFAULT 0,
    artg_NietInBudget bit NOT NULL DEFAULT 0,
    artg_DirectBestellen bit NOT NULL DEFAULT 0,
    artg_TonenInExterneWebshop bit NOT NULL DEFAULT 0,
    artg_IsBandengroep bit NOT NULL DEFAULT 0,
    artg_ExternePrijsafspraakNegeren bit NOT NULL DEFAULT 0,
    artg_AlleenPrijsUpdate bit NOT NULL DEFAULT 0,
    artg_GroepOverslaanCAB bit NOT NULL DEFAULT 0,
    artg_AanmakenArtNietVoorkeurslevCAB bit NOT NULL DEFAULT 0,
    artg_ActieprijzenAanmakenCAB bit NOT NULL DEFAULT 0,
    artg_Kladblok nvarchar(max) NULL,
    Uid int NOT NULL DEFAULT 0,
    TmsCreate datetime NULL,
    TmsUpdate datetime NULL
);
GO

-- Every imported line looks its group up by number; numbers are not unique.
CREATE INDEX IX_ArtikelGroepstam_Artikelgroep ON ArtikelGroepstam (artg_Artikelgroep);
GO
