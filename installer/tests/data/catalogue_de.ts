<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>QObject</name>
    <message>
        <source>Quorvane</source>
        <translation>Quorvane (de)</translation>
    </message>
    <message>
        <source>You must have write permissions for the destination directory:
%1</source>
        <translation>Sie brauchen Schreibrechte für den Zielordner:
%1</translation>
    </message>
</context>
</TS>
