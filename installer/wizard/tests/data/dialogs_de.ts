<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>QObject</name>
    <message>
        <source>Welcome</source>
        <translation>Willkommen &amp; &lt;hallo&gt;</translation>
    </message>
</context>
<context>
    <name>About</name>
    <message>
        <source>Accept</source>
        <translation>Annehmen</translation>
    </message>
    <message>
        <source>Decline</source>
        <translation>Ablehnen</translation>
    </message>
    <message>
        <source>Gallery Ω</source>
        <translation>Galerie Ω</translation>
    </message>
</context>
<context>
    <name>AboutDialog</name>
    <message>
        <source>License</source>
        <translation>Lizenz</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Info</translation>
    </message>
</context>
<context>
    <name>WaitForCD</name>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
</context>
<context>
    <name>WaitForCDDlg</name>
    <message>
        <source>Please insert Gallery CD: </source>
        <translation>Bitte die Galerie-CD einlegen: </translation>
    </message>
    <message>
        <source>Veltra Quorvane</source>
        <translation>Veltra Quorvane (de)</translation>
    </message>
</context>
<context>
    <name>GalleryChooser</name>
    <message>
        <source>Select a Gallery</source>
        <translation>Galerie wählen</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Deinstallieren</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Next &gt;&gt;</source>
        <translation>Weiter &gt;&gt;</translation>
    </message>
    <message>
        <source>Categories to Add/Remove</source>
        <translation>Kategorien hinzufügen/entfernen</translation>
    </message>
</context>
<context>
    <name>ProgressDlg</name>
    <message>
        <source>Category:</source>
        <translation>Kategorie:</translation>
    </message>
</context>
<context>
    <name>ReadProgressDlg</name>
    <message>
        <source>Reading...</source>
        <translation>Lese...</translation>
    </message>
</context>
</TS>
