<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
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
    <name>GalleryChooser</name>
    <message>
        <source>Select a Gallery</source>
        <translation>Galerie auswählen</translation>
    </message>
    <message>
        <source>Select a Gallery to manage</source>
        <translation>Wählen Sie die zu verwaltende Galerie</translation>
    </message>
    <message>
        <source>Uninstall</source>
        <translation>Deinstallieren</translation>
    </message>
    <message>
        <source>Other Gallery...</source>
        <translation>Andere Galerie...</translation>
    </message>
</context>
<context>
    <name>WaitForCD</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
</context>
<context>
    <name>WaitForCDDlg</name>
    <message>
        <source>Veltra Quorvane</source>
        <translation>Veltra Quorvane</translation>
    </message>
    <message>
        <source>Please insert Gallery CD: </source>
        <translation>Bitte legen Sie die Galerie-CD ein: </translation>
    </message>
    <message>
        <source>Gallery Collections</source>
        <translation>Galeriesammlungen</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Could not load the configuration.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You must have write permissions for the destination directory:
%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quorvane</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please select another directory.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not read preferences.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not save preferences.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not copy the configuration files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not download the file:
%1
Make sure the computer has an active Internet connection.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not register file associations.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cannot find the source for this Gallery.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>There is an update for the application. Click OK to start.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Could not download the update for Quorvane.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uninstall complete.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Another instance of this application is running. Please use it instead.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to remove all the installed Galleries?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select a folder for new gallery location</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
