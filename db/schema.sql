-- The shop's shared tables as the till expects them. Loaded into an empty
-- database (named prodej) with the mariadb client.
-- Text columns are Windows-1250 with Czech ordering, like a Czech shop's database.
-- Money and quantities are exact decimals.

SET NAMES utf8mb4;

-- One row per line of a committed receipt. The work receipt tables copy these
-- columns positionally (INSERT ... SELECT *), so id2 stays right after platil.
CREATE TABLE uctenky (
  id INT NOT NULL AUTO_INCREMENT,
  cisuctenky BIGINT NOT NULL DEFAULT 0,
  datum DATETIME NULL DEFAULT NULL,
  stredisko VARCHAR(3) NOT NULL DEFAULT '',
  jkpov VARCHAR(20) NOT NULL DEFAULT '',
  nazev VARCHAR(40) NOT NULL DEFAULT '',
  zkratka VARCHAR(20) NOT NULL DEFAULT '',
  popis VARCHAR(100) NOT NULL DEFAULT '',
  popis2 VARCHAR(100) NOT NULL DEFAULT '',
  povaha CHAR(1) NOT NULL DEFAULT '',
  pocet INT NOT NULL DEFAULT 0,
  mnoz DECIMAL(14,3) NOT NULL DEFAULT 0,
  mj VARCHAR(3) NOT NULL DEFAULT '',
  pc DECIMAL(14,4) NOT NULL DEFAULT 0,
  pcsd0 DECIMAL(14,4) NOT NULL DEFAULT 0,
  slevaproc DECIMAL(7,2) NOT NULL DEFAULT 0,
  slevakc DECIMAL(14,4) NOT NULL DEFAULT 0,
  pcsd DECIMAL(14,4) NOT NULL DEFAULT 0,
  dph SMALLINT NOT NULL DEFAULT 0,
  cenar0 DECIMAL(14,2) NOT NULL DEFAULT 0,
  cenar DECIMAL(14,2) NOT NULL DEFAULT 0,
  sleva DECIMAL(14,2) NOT NULL DEFAULT 0,
  cislokarty VARCHAR(20) NULL DEFAULT NULL,
  soucetu DECIMAL(14,2) NOT NULL DEFAULT 0,
  -- the rounded total; while a line is in the work receipt, the purchase price
  soucetuzao DECIMAL(14,2) NOT NULL DEFAULT 0,
  typplatby CHAR(1) NOT NULL DEFAULT '',
  platil INT NOT NULL DEFAULT 0,
  id2 INT NOT NULL DEFAULT 0,
  z0 DECIMAL(14,2) NOT NULL DEFAULT 0,
  z5 DECIMAL(14,2) NOT NULL DEFAULT 0,
  z1 DECIMAL(14,2) NOT NULL DEFAULT 0,
  z23 DECIMAL(14,2) NOT NULL DEFAULT 0,
  d5 DECIMAL(14,2) NOT NULL DEFAULT 0,
  d1 DECIMAL(14,2) NOT NULL DEFAULT 0,
  d23 DECIMAL(14,2) NOT NULL DEFAULT 0,
  vydejka BIGINT NOT NULL DEFAULT 0,
  nc DECIMAL(14,4) NOT NULL DEFAULT 0,
  stul VARCHAR(10) NOT NULL DEFAULT '',
  ean VARCHAR(20) NOT NULL DEFAULT '',
  PRIMARY KEY (id),
  KEY uctenky_cislo (stredisko, cisuctenky),
  KEY uctenky_datum (stredisko, datum),
  KEY uctenky_polozka (stredisko, jkpov, datum),
  KEY uctenky_cisuctenky (cisuctenky)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- The product list, one row per product and branch.
CREATE TABLE seznam (
  stredisko VARCHAR(3) NOT NULL,
  jkpov VARCHAR(20) NOT NULL,
  nazev VARCHAR(40) NOT NULL DEFAULT '',
  zkratka VARCHAR(20) NOT NULL DEFAULT '',
  popis VARCHAR(100) NOT NULL DEFAULT '',
  popis2 VARCHAR(100) NOT NULL DEFAULT '',
  povaha CHAR(1) NOT NULL DEFAULT '',
  mj VARCHAR(3) NOT NULL DEFAULT '',
  pc DECIMAL(14,4) NOT NULL DEFAULT 0,
  pcsd DECIMAL(14,4) NOT NULL DEFAULT 0,
  dph SMALLINT NOT NULL DEFAULT 0,
  slevaproc DECIMAL(7,2) NOT NULL DEFAULT 0,
  slevakc DECIMAL(14,4) NOT NULL DEFAULT 0,
  nc DECIMAL(14,4) NOT NULL DEFAULT 0,
  pnc DECIMAL(14,4) NOT NULL DEFAULT 0,
  stav DECIMAL(14,3) NOT NULL DEFAULT 0,
  zustatek DECIMAL(14,3) NOT NULL DEFAULT 0,
  aktivni CHAR(1) NOT NULL DEFAULT 'A',
  fofrcislo INT NOT NULL DEFAULT 0,
  ean VARCHAR(20) NOT NULL DEFAULT '',
  skupina VARCHAR(20) NOT NULL DEFAULT '',
  PRIMARY KEY (stredisko, jkpov),
  KEY seznam_fofr (stredisko, fofrcislo),
  KEY seznam_ean (stredisko, ean),
  KEY seznam_nazev (stredisko, aktivni, nazev)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- Further EAN codes of products.
CREATE TABLE seznamean (
  id INT NOT NULL AUTO_INCREMENT,
  stredisko VARCHAR(3) NOT NULL,
  ean VARCHAR(20) NOT NULL,
  jkpov VARCHAR(20) NOT NULL,
  PRIMARY KEY (id),
  KEY seznamean_ean (stredisko, ean)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- Branches. The receipt templates print the address columns.
CREATE TABLE strediska (
  stredisko VARCHAR(3) NOT NULL,
  nazev VARCHAR(60) NOT NULL DEFAULT '',
  ulice VARCHAR(60) NOT NULL DEFAULT '',
  mesto VARCHAR(40) NOT NULL DEFAULT '',
  psc VARCHAR(6) NOT NULL DEFAULT '',
  telefon VARCHAR(20) NOT NULL DEFAULT '',
  ico VARCHAR(12) NOT NULL DEFAULT '',
  dic VARCHAR(14) NOT NULL DEFAULT '',
  evid_platby CHAR(1) NOT NULL DEFAULT 'N',
  PRIMARY KEY (stredisko)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- Customer cards.
CREATE TABLE zakarty (
  cislokarty VARCHAR(20) NOT NULL,
  sleva INT NOT NULL DEFAULT 0,
  nazevpodni VARCHAR(60) NOT NULL DEFAULT '',
  ico VARCHAR(12) NOT NULL DEFAULT '',
  PRIMARY KEY (cislokarty)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- Delivery-note lines captured on a hand-held terminal.
CREATE TABLE dlterm (
  id INT NOT NULL AUTO_INCREMENT,
  odberatel VARCHAR(10) NOT NULL DEFAULT '',
  datumcas DATETIME NULL DEFAULT NULL,
  datum VARCHAR(10) NOT NULL DEFAULT '',
  cas VARCHAR(5) NOT NULL DEFAULT '',
  terminal SMALLINT NOT NULL DEFAULT 0,
  stredisko VARCHAR(3) NOT NULL DEFAULT '',
  jkpov VARCHAR(20) NOT NULL DEFAULT '',
  mnoz DECIMAL(14,3) NOT NULL DEFAULT 0,
  nazev VARCHAR(40) NOT NULL DEFAULT '',
  mj VARCHAR(3) NOT NULL DEFAULT '',
  pc DECIMAL(14,4) NOT NULL DEFAULT 0,
  dph SMALLINT NOT NULL DEFAULT 0,
  pcsd DECIMAL(14,4) NOT NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY dlterm_odberatel (stredisko, odberatel)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- Goods receipts: header and lines.
CREATE TABLE prijem (
  cislodokla VARCHAR(20) NOT NULL,
  datum DATE NULL DEFAULT NULL,
  nazevpodni VARCHAR(60) NOT NULL DEFAULT '',
  PRIMARY KEY (cislodokla)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

CREATE TABLE prirad (
  id INT NOT NULL AUTO_INCREMENT,
  cislodokla VARCHAR(20) NOT NULL,
  stredisko VARCHAR(3) NOT NULL DEFAULT '',
  jkpov VARCHAR(20) NOT NULL DEFAULT '',
  nazev VARCHAR(40) NOT NULL DEFAULT '',
  mnoz DECIMAL(14,3) NOT NULL DEFAULT 0,
  nc DECIMAL(14,4) NOT NULL DEFAULT 0,
  zustatek DECIMAL(14,3) NOT NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY prirad_doklad (cislodokla),
  KEY prirad_polozka (stredisko, jkpov)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- Delivery notes: header and lines.
CREATE TABLE dl (
  cislodokla VARCHAR(20) NOT NULL,
  datum DATE NULL DEFAULT NULL,
  nazevpodni VARCHAR(60) NOT NULL DEFAULT '',
  PRIMARY KEY (cislodokla)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

CREATE TABLE dlrad (
  id INT NOT NULL AUTO_INCREMENT,
  cislodokla VARCHAR(20) NOT NULL,
  stredisko VARCHAR(3) NOT NULL DEFAULT '',
  jkpov VARCHAR(20) NOT NULL DEFAULT '',
  nazev VARCHAR(40) NOT NULL DEFAULT '',
  mnoz DECIMAL(14,3) NOT NULL DEFAULT 0,
  nc DECIMAL(14,4) NOT NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY dlrad_doklad (cislodokla),
  KEY dlrad_polozka (stredisko, jkpov)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- Costs booked against sales, summed per branch by the takings report.
CREATE TABLE uctenkynakl (
  id INT NOT NULL AUTO_INCREMENT,
  stredisko VARCHAR(3) NOT NULL DEFAULT '',
  jkpov VARCHAR(20) NOT NULL DEFAULT '',
  cenar DECIMAL(14,2) NOT NULL DEFAULT 0,
  datum DATETIME NULL DEFAULT NULL,
  PRIMARY KEY (id),
  KEY uctenkynakl_datum (stredisko, datum)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- The till's own: the last receipt number of each branch and year. Every commit
-- writes its branch's row with the number it gives, so that two commits giving
-- one number conflict, also on nodes of a cluster.
CREATE TABLE cislovani (
  stredisko VARCHAR(3) NOT NULL,
  rok SMALLINT NOT NULL,
  cislo BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (stredisko, rok)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- The till's own: what cashiers removed or changed before a customer paid, and the
-- till's own events (start, end, drawer). Append-only: the program's user may
-- insert and read, never change or delete. `druh` is the kind of event.
CREATE TABLE udalosti (
  id BIGINT NOT NULL AUTO_INCREMENT,
  cas DATETIME(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6),
  stredisko VARCHAR(3) NOT NULL DEFAULT '',
  cislopc VARCHAR(20) NOT NULL DEFAULT '',
  druh VARCHAR(20) NOT NULL,
  stul VARCHAR(10) NOT NULL DEFAULT '',
  jkpov VARCHAR(20) NOT NULL DEFAULT '',
  nazev VARCHAR(40) NOT NULL DEFAULT '',
  mnoz DECIMAL(14,3) NOT NULL DEFAULT 0,
  castka DECIMAL(14,2) NOT NULL DEFAULT 0,
  puvodnicena DECIMAL(14,2) NOT NULL DEFAULT 0,
  novacena DECIMAL(14,2) NOT NULL DEFAULT 0,
  slevaproc DECIMAL(7,2) NOT NULL DEFAULT 0,
  cisuctenky BIGINT NOT NULL DEFAULT 0,
  cisstorna BIGINT NOT NULL DEFAULT 0,
  cispuvodni BIGINT NOT NULL DEFAULT 0,
  popis VARCHAR(100) NOT NULL DEFAULT '',
  obsluha INT NOT NULL DEFAULT 0,
  schvalil INT NOT NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY udalosti_cas (stredisko, cas),
  KEY udalosti_druh (druh, cas)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- The till's own: daily closes (Z reports), numbered within the branch. A close
-- covers the branch's receipts numbered after the previous close's last one, and
-- the events after its time. `udaje` holds every figure as printed (JSON), so that
-- a past close prints again exactly. Insert and read only, as the events.
CREATE TABLE uzaverky (
  id BIGINT NOT NULL AUTO_INCREMENT,
  stredisko VARCHAR(3) NOT NULL,
  cislo INT NOT NULL,
  cas DATETIME(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6),
  odcasu DATETIME(6) NULL DEFAULT NULL,
  cislopc VARCHAR(20) NOT NULL DEFAULT '',
  hranice BIGINT NOT NULL DEFAULT 0,
  pocet INT NOT NULL DEFAULT 0,
  cisuod BIGINT NOT NULL DEFAULT 0,
  cisudo BIGINT NOT NULL DEFAULT 0,
  celkem DECIMAL(14,2) NOT NULL DEFAULT 0,
  hotove DECIMAL(14,2) NOT NULL DEFAULT 0,
  ocekavano DECIMAL(14,2) NOT NULL DEFAULT 0,
  spocitano DECIMAL(14,2) NOT NULL DEFAULT 0,
  rozdil DECIMAL(14,2) NOT NULL DEFAULT 0,
  udaje TEXT NOT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY uzaverky_cislo (stredisko, cislo),
  KEY uzaverky_cas (stredisko, cas)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- The till's own: what the kitchen and the bar have of each open order of table
-- service, per item, as their tickets said: a ticket prints the difference to the
-- order's lines (new items, or STORNO for what went). Emptied for an order when it
-- is paid; moved with the lines when they move to another order.
CREATE TABLE bony (
  cislopc VARCHAR(20) NOT NULL,
  stul VARCHAR(10) NOT NULL,
  jkpov VARCHAR(20) NOT NULL,
  nazev VARCHAR(40) NOT NULL,
  mnoz DECIMAL(14,3) NOT NULL DEFAULT 0,
  PRIMARY KEY (cislopc, stul, jkpov, nazev)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- The till's own: the registration of every receipt that took money in or gave it
-- back with the tax administration (EET 2.0), written in the receipt's commit and
-- sent later. The six values of a payment (eic_popl ... celk_trzba) are fixed at
-- commit and sent as they are on every attempt. `stav`: C waiting, P confirmed
-- (pok), O passed in verification mode, K critical error (sent again only when the
-- settings' `nastaveni` differ, or on request). A sender holds a record
-- (`drzitel`) until `drzeno_do`, so that one sends it at a time. `technicke_chyby`
-- counts the answers "technical error" (code 8), tried a few times before kept.
CREATE TABLE eet_trzby (
  id BIGINT NOT NULL AUTO_INCREMENT,
  vznik DATETIME(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6),
  stredisko VARCHAR(3) NOT NULL DEFAULT '',
  cislopc VARCHAR(20) NOT NULL DEFAULT '',
  cisuctenky BIGINT NOT NULL DEFAULT 0,
  eic_popl VARCHAR(12) NOT NULL DEFAULT '',
  id_jednotky VARCHAR(9) NOT NULL DEFAULT '',
  id_pokl VARCHAR(20) NOT NULL DEFAULT '',
  porad_cis VARCHAR(25) NOT NULL DEFAULT '',
  dat_trzby VARCHAR(25) NOT NULL DEFAULT '',
  celk_trzba DECIMAL(14,2) NOT NULL DEFAULT 0,
  stav CHAR(1) NOT NULL DEFAULT 'C',
  pokusy INT NOT NULL DEFAULT 0,
  uuid_zpravy VARCHAR(36) NOT NULL DEFAULT '',
  odeslano DATETIME(6) NULL DEFAULT NULL,
  dalsi_pokus DATETIME(6) NULL DEFAULT NULL,
  drzitel VARCHAR(64) NOT NULL DEFAULT '',
  drzeno_do DATETIME(6) NULL DEFAULT NULL,
  pok VARCHAR(39) NOT NULL DEFAULT '',
  test TINYINT NOT NULL DEFAULT 0,
  dat_prij VARCHAR(25) NOT NULL DEFAULT '',
  potvrzeno DATETIME(6) NULL DEFAULT NULL,
  varovani VARCHAR(500) NOT NULL DEFAULT '',
  transakce VARCHAR(64) NOT NULL DEFAULT '',
  chyba_kod INT NULL DEFAULT NULL,
  chyba VARCHAR(300) NOT NULL DEFAULT '',
  nastaveni VARCHAR(16) NOT NULL DEFAULT '',
  ostre_odeslano TINYINT NOT NULL DEFAULT 0,
  technicke_chyby INT NOT NULL DEFAULT 0,
  PRIMARY KEY (id),
  UNIQUE KEY eet_trzby_uctenka (stredisko, cisuctenky),
  KEY eet_trzby_stav (stav, id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- The till's own: the settings each till registers payments with now (a digest
-- of EIČ, premises, till, address, mode and certificate), written by its sender at
-- start. A refused record keeps its own till's, whichever till's sender was
-- refused: it is sent again only once that till's settings differ.
CREATE TABLE eet_pokladny (
  stredisko VARCHAR(3) NOT NULL DEFAULT '',
  cislopc VARCHAR(20) NOT NULL DEFAULT '',
  nastaveni VARCHAR(16) NOT NULL DEFAULT '',
  zmeneno DATETIME(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6) ON UPDATE CURRENT_TIMESTAMP(6),
  PRIMARY KEY (stredisko, cislopc)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- The till's own: QR payments ("QR Platba"). The variable symbol a receipt was
-- paid with (normally its own number; another till may have taken that number
-- while the customer paid), for matching the bank statement.
CREATE TABLE qr_platby (
  stredisko VARCHAR(3) NOT NULL,
  cisuctenky BIGINT NOT NULL,
  vs BIGINT NOT NULL,
  castka DECIMAL(14,2) NOT NULL DEFAULT 0,
  zaznam DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (stredisko, cisuctenky),
  KEY qr_platby_vs (vs)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- The variable symbol of each open order whose bill was printed with a QR code;
-- removed when the order is paid.
CREATE TABLE qr_objednavky (
  vs BIGINT NOT NULL AUTO_INCREMENT,
  cislopc VARCHAR(20) NOT NULL,
  stul VARCHAR(10) NOT NULL,
  zalozeno DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (vs),
  UNIQUE KEY qr_objednavky_stul (cislopc, stul)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- The till's own: staff and their roles (used when [Obsluha] Zapnuto=A). A PIN is
-- kept only as an Argon2id string, a badge only as its BLAKE2b digest. Wrong PINs
-- in a row and the lock they lead to are rows here, so every till sees them.
CREATE TABLE obsluha_role (
  role VARCHAR(20) NOT NULL,
  prava VARCHAR(1000) NOT NULL DEFAULT '',
  max_sleva INT NOT NULL DEFAULT 0,
  PRIMARY KEY (role)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

CREATE TABLE obsluha (
  id INT NOT NULL AUTO_INCREMENT,
  jmeno VARCHAR(40) NOT NULL,
  role VARCHAR(20) NOT NULL,
  pin VARCHAR(128) NOT NULL DEFAULT '',
  karta VARCHAR(64) NOT NULL DEFAULT '',
  aktivni CHAR(1) NOT NULL DEFAULT 'A',
  spatne_pokusy INT NOT NULL DEFAULT 0,
  zamceno_do DATETIME NULL DEFAULT NULL,
  PRIMARY KEY (id),
  KEY obsluha_karta (karta)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

-- Badges read at a branch that belong to nobody: five in a row lock sign-in by
-- badge there for five minutes (on every till of the branch), as wrong PINs lock
-- a person; the row ends a quarter of an hour after its last badge.
CREATE TABLE karty_pokusy (
  stredisko VARCHAR(3) NOT NULL,
  spatne_pokusy INT NOT NULL DEFAULT 0,
  zamceno_do DATETIME NULL DEFAULT NULL,
  posledni_pokus DATETIME NULL DEFAULT NULL,
  PRIMARY KEY (stredisko)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- Who took each receipt's money (and who approved it), written in its commit.
CREATE TABLE uctenky_obsluha (
  stredisko VARCHAR(3) NOT NULL,
  cisuctenky BIGINT NOT NULL,
  obsluha INT NOT NULL,
  schvalil INT NOT NULL DEFAULT 0,
  PRIMARY KEY (stredisko, cisuctenky),
  KEY uctenky_obsluha_osoba (obsluha)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- Table service: who opened each open order of a workstation (its work table
-- holds the orders); another waiter takes it over only with the right to. The
-- row goes with the order's payment.
CREATE TABLE objednavky_obsluha (
  cislopc VARCHAR(20) NOT NULL,
  stul VARCHAR(10) NOT NULL,
  obsluha INT NOT NULL,
  otevreno DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (cislopc, stul)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- The till's own: this server's place in a chain of servers (written by
-- scripts/chain-setup.sh prepare, never replicated). One row per branch whose
-- tills sell on this server, whose stock and payments' registration are this
-- server's to write; `role` 'P' on a branch's server, 'C' at the centre (whose row
-- '' stands for none of its own). Empty on a shop's single server: all is its own.
CREATE TABLE retezec_server (
  stredisko VARCHAR(3) NOT NULL,
  role CHAR(1) NOT NULL DEFAULT 'P',
  PRIMARY KEY (stredisko)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- Recomputes the stock of every product of the branches this server holds (all
-- of them outside a chain): goods received, less goods sold on receipts and goods
-- sent out on delivery notes. Another server's branches keep their stock: their
-- movements are not all here, and the stock is theirs to write.
DELIMITER //
CREATE PROCEDURE seznam_stav()
BEGIN
  -- The movements summed per product into a keyed table first: joining the
  -- grouped movements directly would compare every product with every group.
  DROP TEMPORARY TABLE IF EXISTS stav_pohyby;
  CREATE TEMPORARY TABLE stav_pohyby (
    stredisko VARCHAR(3) NOT NULL,
    jkpov VARCHAR(20) NOT NULL,
    m DECIMAL(18,3) NOT NULL,
    PRIMARY KEY (stredisko, jkpov)
  ) DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;
  INSERT INTO stav_pohyby
    SELECT stredisko, jkpov, SUM(mnoz) FROM prirad GROUP BY stredisko, jkpov;
  INSERT INTO stav_pohyby
    SELECT stredisko, jkpov, -SUM(mnoz) FROM uctenky GROUP BY stredisko, jkpov
    ON DUPLICATE KEY UPDATE m = m + VALUES(m);
  INSERT INTO stav_pohyby
    SELECT stredisko, jkpov, -SUM(mnoz) FROM dlrad GROUP BY stredisko, jkpov
    ON DUPLICATE KEY UPDATE m = m + VALUES(m);
  UPDATE seznam s
    LEFT JOIN stav_pohyby t ON t.stredisko = s.stredisko AND t.jkpov = s.jkpov
  SET s.stav = IFNULL(t.m, 0)
  WHERE NOT EXISTS (SELECT 1 FROM retezec_server)
     OR s.stredisko IN (SELECT stredisko FROM retezec_server);
  DROP TEMPORARY TABLE stav_pohyby;
END //

-- Refuses unless `spravce` is an active person with a PIN whose role allows the
-- administration of staff; 0 stands for the first administrator, before any has
-- a PIN.
CREATE PROCEDURE obsluha_over_spravce(IN p_spravce INT)
BEGIN
  DECLARE spravcu INT;
  SELECT COUNT(*) INTO spravcu FROM obsluha o JOIN obsluha_role r ON r.role = o.role
    WHERE o.aktivni = 'A' AND o.pin <> ''
      AND CONCAT(',', REPLACE(r.prava, ' ', ''), ',') LIKE '%,sprava=A,%'
      AND (p_spravce = 0 OR o.id = p_spravce);
  IF (p_spravce = 0 AND spravcu > 0) OR (p_spravce <> 0 AND spravcu = 0) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Obsluha nemá oprávnění ke správě obsluhy.';
  END IF;
END //

-- Saves a role (its rights and largest discount) for the administrator
-- `spravce` and records it: the program's user cannot write roles itself, so that
-- it cannot give a role, its own person's included, more than the administration
-- did.
CREATE PROCEDURE obsluha_role_uloz(IN p_spravce INT, IN p_role VARCHAR(20), IN p_prava VARCHAR(1000),
                                   IN p_max_sleva INT, IN p_pc VARCHAR(20), IN p_stredisko VARCHAR(3))
BEGIN
  CALL obsluha_over_spravce(p_spravce);
  INSERT INTO obsluha_role (role, prava, max_sleva) VALUES (p_role, p_prava, p_max_sleva)
    ON DUPLICATE KEY UPDATE prava = p_prava, max_sleva = p_max_sleva;
  INSERT INTO udalosti (stredisko, cislopc, druh, popis, obsluha)
    VALUES (p_stredisko, p_pc, 'sprava_obsluhy',
            LEFT(CONCAT('role ', p_role, ': ', p_prava, ', sleva do ', p_max_sleva, ' %'), 100),
            p_spravce);
END //

-- Saves a person (name, role, active or not; `osoba` 0 adds one, whose id comes
-- back in `id`) for the administrator `spravce` and records it, as roles are.
CREATE PROCEDURE obsluha_uloz(IN p_spravce INT, IN p_osoba INT, IN p_jmeno VARCHAR(40),
                              IN p_role VARCHAR(20), IN p_aktivni CHAR(1), IN p_pc VARCHAR(20),
                              IN p_stredisko VARCHAR(3), OUT p_id INT)
BEGIN
  CALL obsluha_over_spravce(p_spravce);
  IF NOT EXISTS (SELECT 1 FROM obsluha_role WHERE role = p_role) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Neznámá role.';
  END IF;
  IF p_osoba = 0 THEN
    INSERT INTO obsluha (jmeno, role, aktivni) VALUES (p_jmeno, p_role, p_aktivni);
    SET p_id = LAST_INSERT_ID();
  ELSE
    IF NOT EXISTS (SELECT 1 FROM obsluha WHERE id = p_osoba) THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Neznámá obsluha.';
    END IF;
    UPDATE obsluha SET jmeno = p_jmeno, role = p_role, aktivni = p_aktivni WHERE id = p_osoba;
    SET p_id = p_osoba;
  END IF;
  INSERT INTO udalosti (stredisko, cislopc, druh, popis, obsluha)
    VALUES (p_stredisko, p_pc, 'sprava_obsluhy',
            LEFT(CONCAT(p_jmeno, ': ', p_role, ', ', IF(p_aktivni = 'A', 'aktivní', 'vyřazena'),
                        IF(p_osoba = 0, ', nová', '')), 100),
            p_spravce);
END //

-- Sets a person's PIN (its Argon2id hash) for the administrator `spravce`, whose
-- role must allow the administration of staff, and records who set it. The
-- program's user cannot write the PIN column itself. Before any administrator
-- has a PIN, the first one is set with `spravce` 0.
CREATE PROCEDURE obsluha_nastav_pin(IN p_spravce INT, IN p_osoba INT, IN p_otisk VARCHAR(128),
                                    IN p_pc VARCHAR(20), IN p_stredisko VARCHAR(3))
BEGIN
  CALL obsluha_over_spravce(p_spravce);
  IF p_otisk NOT LIKE '$argon2id$%' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'PIN se ukládá jen jako otisk Argon2id.';
  END IF;
  UPDATE obsluha SET pin = p_otisk, spatne_pokusy = 0, zamceno_do = NULL WHERE id = p_osoba;
  IF ROW_COUNT() = 0 AND NOT EXISTS (SELECT 1 FROM obsluha WHERE id = p_osoba) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Neznámá obsluha.';
  END IF;
  INSERT INTO udalosti (stredisko, cislopc, druh, nazev, obsluha)
    SELECT p_stredisko, p_pc, 'zmena_pinu', LEFT(jmeno, 40), p_spravce FROM obsluha WHERE id = p_osoba;
END //
-- Gives a person a badge (its BLAKE2b digest; '' takes it away) for the
-- administrator `spravce`, as obsluha_nastav_pin does a PIN, and records it. The
-- program's user cannot write the badge column itself: a digest it chose would
-- let anyone sign in as that person.
CREATE PROCEDURE obsluha_nastav_kartu(IN p_spravce INT, IN p_osoba INT, IN p_otisk VARCHAR(64),
                                      IN p_pc VARCHAR(20), IN p_stredisko VARCHAR(3))
BEGIN
  CALL obsluha_over_spravce(p_spravce);
  IF p_otisk <> '' AND p_otisk NOT REGEXP '^[0-9a-f]{64}$' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Karta se ukládá jen jako otisk.';
  END IF;
  IF p_otisk <> '' AND EXISTS (SELECT 1 FROM obsluha WHERE karta = p_otisk AND id <> p_osoba) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Tuto kartu už má jiná obsluha.';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM obsluha WHERE id = p_osoba) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Neznámá obsluha.';
  END IF;
  UPDATE obsluha SET karta = p_otisk WHERE id = p_osoba;
  INSERT INTO udalosti (stredisko, cislopc, druh, nazev, popis, obsluha)
    SELECT p_stredisko, p_pc, 'sprava_obsluhy', LEFT(jmeno, 40),
           IF(p_otisk = '', 'karta odebrána', 'nová karta'), p_spravce
    FROM obsluha WHERE id = p_osoba;
END //
-- Stores a daily close for the till, which cannot write closes itself: the
-- close must cover exactly the branch's receipts after the previous close (all
-- of them, as the transaction calling it sees them), with their count and total.
-- A close made up by hand would otherwise hide receipts from the next one.
CREATE PROCEDURE uzaverka_uloz(IN p_stredisko VARCHAR(3), IN p_cislo INT, IN p_cas DATETIME(6),
                               IN p_odcasu DATETIME(6), IN p_pc VARCHAR(20), IN p_hranice BIGINT,
                               IN p_pocet INT, IN p_cisuod BIGINT, IN p_cisudo BIGINT,
                               IN p_celkem DECIMAL(14,2), IN p_hotove DECIMAL(14,2),
                               IN p_ocekavano DECIMAL(14,2), IN p_spocitano DECIMAL(14,2),
                               IN p_rozdil DECIMAL(14,2), IN p_udaje TEXT)
BEGIN
  DECLARE predchozi BIGINT DEFAULT NULL;
  DECLARE cislo_pred INT DEFAULT 0;
  DECLARE posledni BIGINT;
  DECLARE pocet INT;
  DECLARE celkem DECIMAL(16,2);
  SELECT hranice, cislo INTO predchozi, cislo_pred FROM uzaverky WHERE stredisko = p_stredisko
    ORDER BY cislo DESC LIMIT 1;
  IF predchozi IS NULL THEN
    -- The first close starts with today, as the till counts it.
    SELECT IFNULL(MAX(cisuctenky), 0) INTO predchozi FROM uctenky
      WHERE stredisko = p_stredisko AND datum < CURDATE();
  END IF;
  SELECT IFNULL(MAX(cisuctenky), predchozi) INTO posledni FROM uctenky
    WHERE stredisko = p_stredisko AND cisuctenky > predchozi;
  SELECT COUNT(*), IFNULL(SUM(soucetuzao), 0) INTO pocet, celkem
    FROM (SELECT DISTINCT cisuctenky, typplatby, soucetuzao, soucetu, z0, z5, z23, d5, d23, z1, d1
          FROM uctenky WHERE stredisko = p_stredisko AND cisuctenky > predchozi
            AND cisuctenky <= posledni) r;
  IF p_cislo <> cislo_pred + 1 OR p_hranice <> posledni OR p_pocet <> pocet
     OR p_celkem <> celkem THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Uzávěrka nesouhlasí s účtenkami od předchozí uzávěrky.';
  END IF;
  INSERT INTO uzaverky (stredisko, cislo, cas, odcasu, cislopc, hranice, pocet, cisuod, cisudo,
                        celkem, hotove, ocekavano, spocitano, rozdil, udaje)
    VALUES (p_stredisko, p_cislo, p_cas, p_odcasu, p_pc, p_hranice, p_pocet, p_cisuod, p_cisudo,
            p_celkem, p_hotove, p_ocekavano, p_spocitano, p_rozdil, p_udaje);
END //
DELIMITER ;
