<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="hu">
<context>
    <name>TForm1</name>
    <message>
        <source>Szélesség:</source>
        <translation>Width:</translation>
    </message>
    <message>
        <source>Hossz</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>Magasság:</source>
        <translation>Height:</translation>
    </message>
    <message>
        <source>Föld feletti mag.</source>
        <translation>Ground clearance</translation>
    </message>
    <message>
        <source>Motormagasság:</source>
        <translation>Bonnet height:</translation>
    </message>
    <message>
        <source>motormagasság 2</source>
        <translation>bonnet height 2</translation>
    </message>
    <message>
        <source>Szélvédő 1</source>
        <translation>Windscreen 1</translation>
    </message>
    <message>
        <source>Szélvédő 2</source>
        <translation>Windscreen 2</translation>
    </message>
    <message>
        <source>hátsó szélvédő 1</source>
        <translation>rear window 1</translation>
    </message>
    <message>
        <source>hátsó szélvédő 2:</source>
        <translation>rear window 2:</translation>
    </message>
    <message>
        <source>Hátsó magasság 1</source>
        <translation>Rear height 1</translation>
    </message>
    <message>
        <source>Hátsó magasság 2</source>
        <translation>Rear height 2</translation>
    </message>
    <message>
        <source>Jobb oldal</source>
        <translation>Right side</translation>
    </message>
    <message>
        <source>Szélvédő</source>
        <translation>Windscreen</translation>
    </message>
    <message>
        <source>Bal oldal</source>
        <translation>Left side</translation>
    </message>
    <message>
        <source>Hátsó szélvédő</source>
        <translation>Rear window</translation>
    </message>
    <message>
        <source>Motor alja</source>
        <translation>Front face</translation>
    </message>
    <message>
        <source>Hátul alja</source>
        <translation>Rear face</translation>
    </message>
    <message>
        <source>Motorháztető</source>
        <translation>Bonnet</translation>
    </message>
    <message>
        <source>Tető</source>
        <translation>Roof</translation>
    </message>
    <message>
        <source>Csomagtartó</source>
        <translation>Boot</translation>
    </message>
    <message>
        <source>Fájl név:</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>Tallozás</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>Mentés</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Betöltés</source>
        <translation>Load</translation>
    </message>
    <message>
        <source>Kész!</source>
        <translation>Done!</translation>
    </message>
</context>
<context>
    <name>TForm2</name>
    <message>
        <source>texturázás</source>
        <translation>texturing</translation>
    </message>
    <message>
        <source>Kép betöltése</source>
        <translation>Load picture</translation>
    </message>
    <message>
        <source>Tallozás</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>bal fölső sarok</source>
        <translation>top-left corner</translation>
    </message>
    <message>
        <source>jobb fölső sarok</source>
        <translation>top-right corner</translation>
    </message>
    <message>
        <source>jobb alsó sarok</source>
        <translation>bottom-right corner</translation>
    </message>
    <message>
        <source>bal alsó sarok</source>
        <translation>bottom-left corner</translation>
    </message>
    <message>
        <source>Kijelölt terület mutatása</source>
        <translation>Show selected area</translation>
    </message>
</context>
</TS>
