<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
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
</context>
</TS>
