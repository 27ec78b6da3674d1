-- A chain's centre and its branch servers (scripts/chain.sh, the technician's
-- guide): how far the centre has each server's transactions, by replication
-- domain (the centre's is 1, branch N's 10+N). Written at the centre once a
-- second, only when a position moved, and replicated down, so that a branch's
-- till can tell how many of its transactions the centre still lacks. Loaded on
-- every server of the chain (chain-setup.sh prepare); each runs the events of its
-- place (retezec_server).
-- This server's place in the chain, as db/schema.sql makes it: here too for a
-- database from before it (chain-setup.sh prepare fills it).
CREATE TABLE IF NOT EXISTS retezec_server (
  stredisko VARCHAR(3) NOT NULL,
  role CHAR(1) NOT NULL DEFAULT 'P',
  PRIMARY KEY (stredisko)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

CREATE TABLE IF NOT EXISTS centrala_prijem (
  domena INT UNSIGNED NOT NULL,
  seq BIGINT UNSIGNED NOT NULL DEFAULT 0,
  zmeneno DATETIME(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6),
  PRIMARY KEY (domena)
) ENGINE=InnoDB;

-- Written only by a centre's server that applies branches (an SQL thread of its
-- connections runs): a branch's server has its own connection, and of a Galera
-- centre's nodes only those holding branches' connections write (the others have
-- the positions too, through the cluster, and would write the same rows). A
-- position only moves on: a node holding other branches knows a moved branch's
-- position only as far as the cluster brought it (the last transaction that was
-- not filtered). zmeneno is compared before seq is set: it moves with the position.
CREATE OR REPLACE EVENT centrala_prijem_zapis ON SCHEDULE EVERY 1 SECOND DO
  INSERT INTO centrala_prijem (domena, seq, zmeneno)
    SELECT domain_id, MAX(seq_no), NOW(6) FROM mysql.gtid_slave_pos
    WHERE EXISTS (SELECT 1 FROM retezec_server WHERE role = 'C')
      AND (SELECT variable_value FROM information_schema.GLOBAL_STATUS
           WHERE variable_name = 'SLAVES_RUNNING') > 0
    GROUP BY domain_id
  ON DUPLICATE KEY UPDATE zmeneno = IF(VALUES(seq) > seq, VALUES(zmeneno), zmeneno),
                          seq = GREATEST(seq, VALUES(seq));

-- The comparison of what each branch's server holds with what the centre holds,
-- so that a receipt missing at the centre is seen, whatever the line says. A
-- branch's server sums its own days (pobocka_souhrn, up); the centre sums the same
-- from its copy once the branch's figures arrive, and writes where the two differ
-- (kontrola_pobocek, down): the tills of both show it. A branch's figures cover
-- the receipts numbered up to `cislo_do` and the rows up to the `..._do` keys it
-- saw; everything before them reaches the centre before the figures do (one
-- domain applies in order), so the centre counts the same rows.
CREATE TABLE IF NOT EXISTS pobocka_souhrn (
  domena INT UNSIGNED NOT NULL,
  stredisko VARCHAR(3) NOT NULL,
  den DATE NOT NULL,
  uctenek INT NOT NULL DEFAULT 0,
  cislo_od BIGINT NOT NULL DEFAULT 0,
  cislo_do BIGINT NOT NULL DEFAULT 0,
  radku INT NOT NULL DEFAULT 0,
  soucet DECIMAL(16,2) NOT NULL DEFAULT 0,
  udalosti INT NOT NULL DEFAULT 0,
  udalost_do BIGINT NOT NULL DEFAULT 0,
  uzaverek INT NOT NULL DEFAULT 0,
  uzaverka_do BIGINT NOT NULL DEFAULT 0,
  eet INT NOT NULL DEFAULT 0,
  zmeneno DATETIME(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6),
  PRIMARY KEY (domena, stredisko, den)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

-- A branch's server's clock, written by itself every half minute and echoed by the
-- centre in centrala_prijem.pobocka_cas once applied there: how old the centre's
-- copy of the branch is, told on the branch's clock alone (no two clocks compared).
CREATE TABLE IF NOT EXISTS pobocka_tep (
  domena INT UNSIGNED NOT NULL,
  od DATETIME(6) NOT NULL,
  cas DATETIME(6) NOT NULL,
  PRIMARY KEY (domena)
) ENGINE=InnoDB;

ALTER TABLE centrala_prijem ADD COLUMN IF NOT EXISTS pobocka_cas DATETIME(6) NULL DEFAULT NULL;

CREATE TABLE IF NOT EXISTS kontrola_pobocek (
  domena INT UNSIGNED NOT NULL,
  stredisko VARCHAR(3) NOT NULL,
  den DATE NOT NULL,
  shoda CHAR(1) NOT NULL DEFAULT 'A',
  uctenek INT NOT NULL DEFAULT 0,   -- at the centre, as the branch's figures count
  soucet DECIMAL(16,2) NOT NULL DEFAULT 0,
  udalosti INT NOT NULL DEFAULT 0,
  uzaverek INT NOT NULL DEFAULT 0,
  eet INT NOT NULL DEFAULT 0,
  chybi VARCHAR(500) NOT NULL DEFAULT '', -- running numbers of the receipts missing at the centre
  rozdil VARCHAR(500) NOT NULL DEFAULT '', -- what differs, in Czech
  souhrn_zmenen DATETIME(6) NOT NULL,     -- the branch's figures compared
  zkontrolovano DATETIME(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6), -- when the outcome last changed
  PRIMARY KEY (domena, stredisko, den),
  KEY kontrola_pobocek_shoda (shoda, domena)
) ENGINE=InnoDB DEFAULT CHARSET=cp1250 COLLATE=cp1250_czech_cs;

DROP PROCEDURE IF EXISTS pobocka_souhrn_dny;
DROP PROCEDURE IF EXISTS centrala_kontrola;
DROP EVENT IF EXISTS pobocka_souhrn_zapis;
DROP EVENT IF EXISTS centrala_kontrola_zapis;
DROP EVENT IF EXISTS centrala_tep_zapis;
DELIMITER //
-- A branch's own figures of the days from p_od to p_do. Written where they
-- changed: an unchanged day writes nothing to the binlog (but every ten minutes).
CREATE PROCEDURE pobocka_souhrn_dny(IN p_od DATE, IN p_do DATE)
BEGIN
  DECLARE konec DATETIME DEFAULT p_do + INTERVAL 1 DAY;
  DROP TEMPORARY TABLE IF EXISTS souhrn_nove;
  CREATE TEMPORARY TABLE souhrn_nove LIKE pobocka_souhrn;
  -- One snapshot for every table: the figures belong together.
  START TRANSACTION WITH CONSISTENT SNAPSHOT;
  INSERT INTO souhrn_nove (domena, stredisko, den, uctenek, cislo_od, cislo_do, radku, soucet)
    SELECT @@gtid_domain_id, u.stredisko, DATE(u.datum), COUNT(DISTINCT u.cisuctenky), MIN(u.cisuctenky),
           MAX(u.cisuctenky), COUNT(*), SUM(u.cenar)
    FROM uctenky u JOIN retezec_server r ON r.stredisko = u.stredisko
    WHERE u.datum >= p_od AND u.datum < konec GROUP BY u.stredisko, DATE(u.datum);
  INSERT INTO souhrn_nove (domena, stredisko, den, udalosti, udalost_do)
    SELECT @@gtid_domain_id, e.stredisko, DATE(e.cas), COUNT(*), MAX(e.id)
    FROM udalosti e JOIN retezec_server r ON r.stredisko = e.stredisko
    WHERE e.cas >= p_od AND e.cas < konec GROUP BY e.stredisko, DATE(e.cas)
  ON DUPLICATE KEY UPDATE udalosti = VALUES(udalosti), udalost_do = VALUES(udalost_do);
  INSERT INTO souhrn_nove (domena, stredisko, den, uzaverek, uzaverka_do)
    SELECT @@gtid_domain_id, z.stredisko, DATE(z.cas), COUNT(*), MAX(z.id)
    FROM uzaverky z JOIN retezec_server r ON r.stredisko = z.stredisko
    WHERE z.cas >= p_od AND z.cas < konec GROUP BY z.stredisko, DATE(z.cas)
  ON DUPLICATE KEY UPDATE uzaverek = VALUES(uzaverek), uzaverka_do = VALUES(uzaverka_do);
  -- A payment's registration is written with its receipt: counted by the receipts.
  UPDATE souhrn_nove n SET n.eet = (
    SELECT COUNT(*) FROM eet_trzby t WHERE t.stredisko = n.stredisko
      AND t.cisuctenky BETWEEN n.cislo_od AND n.cislo_do)
  WHERE n.uctenek > 0;
  COMMIT;
  -- zmeneno is set first, while the old figures are still there to compare; the
  -- same figures go up again every ten minutes, so that the centre compares them
  -- again also when the ones it had were lost on the way.
  INSERT INTO pobocka_souhrn (domena, stredisko, den, uctenek, cislo_od, cislo_do, radku, soucet,
                              udalosti, udalost_do, uzaverek, uzaverka_do, eet, zmeneno)
    SELECT domena, stredisko, den, uctenek, cislo_od, cislo_do, radku, soucet,
           udalosti, udalost_do, uzaverek, uzaverka_do, eet, NOW(6) FROM souhrn_nove
  ON DUPLICATE KEY UPDATE
    pobocka_souhrn.zmeneno = IF(
      (pobocka_souhrn.uctenek, pobocka_souhrn.cislo_od, pobocka_souhrn.cislo_do,
       pobocka_souhrn.radku, pobocka_souhrn.soucet, pobocka_souhrn.udalosti,
       pobocka_souhrn.udalost_do, pobocka_souhrn.uzaverek, pobocka_souhrn.uzaverka_do,
       pobocka_souhrn.eet) <=>
      (VALUES(uctenek), VALUES(cislo_od), VALUES(cislo_do), VALUES(radku), VALUES(soucet),
       VALUES(udalosti), VALUES(udalost_do), VALUES(uzaverek), VALUES(uzaverka_do), VALUES(eet))
      AND pobocka_souhrn.zmeneno > NOW(6) - INTERVAL 10 MINUTE,
      pobocka_souhrn.zmeneno, VALUES(zmeneno)),
    pobocka_souhrn.uctenek = VALUES(uctenek),
    pobocka_souhrn.cislo_od = VALUES(cislo_od),
    pobocka_souhrn.cislo_do = VALUES(cislo_do),
    pobocka_souhrn.radku = VALUES(radku),
    pobocka_souhrn.soucet = VALUES(soucet),
    pobocka_souhrn.udalosti = VALUES(udalosti),
    pobocka_souhrn.udalost_do = VALUES(udalost_do),
    pobocka_souhrn.uzaverek = VALUES(uzaverek),
    pobocka_souhrn.uzaverka_do = VALUES(uzaverka_do),
    pobocka_souhrn.eet = VALUES(eet);
  DROP TEMPORARY TABLE souhrn_nove;
END //

-- The centre: every branch's figures that changed since they were last compared,
-- against its own copy of that branch's day.
CREATE PROCEDURE centrala_kontrola()
BEGIN
  DECLARE hotovo INT DEFAULT 0;
  DECLARE v_domena INT UNSIGNED;
  DECLARE v_stredisko VARCHAR(3);
  DECLARE v_den DATE;
  DECLARE v_zmeneno DATETIME(6);
  DECLARE v_uctenek, v_radku, v_udalosti, v_uzaverek, v_eet INT;
  DECLARE v_od, v_do, v_udalost_do, v_uzaverka_do BIGINT;
  DECLARE v_soucet DECIMAL(16,2);
  DECLARE c_uctenek, c_radku, c_udalosti, c_uzaverek, c_eet INT;
  DECLARE c_soucet DECIMAL(16,2);
  DECLARE c_chybi VARCHAR(500);
  DECLARE c_rozdil VARCHAR(500);
  DECLARE zmenene CURSOR FOR
    SELECT s.domena, s.stredisko, s.den, s.zmeneno, s.uctenek, s.cislo_od, s.cislo_do, s.radku,
           s.soucet, s.udalosti, s.udalost_do, s.uzaverek, s.uzaverka_do, s.eet
    FROM pobocka_souhrn s LEFT JOIN kontrola_pobocek k
      ON k.domena = s.domena AND k.stredisko = s.stredisko AND k.den = s.den
    WHERE k.souhrn_zmenen IS NULL OR k.souhrn_zmenen <> s.zmeneno OR k.shoda = 'N';
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET hotovo = 1;

  OPEN zmenene;
  dalsi: LOOP
    FETCH zmenene INTO v_domena, v_stredisko, v_den, v_zmeneno, v_uctenek, v_od, v_do, v_radku,
                       v_soucet, v_udalosti, v_udalost_do, v_uzaverek, v_uzaverka_do, v_eet;
    IF hotovo THEN LEAVE dalsi; END IF;
    SELECT COUNT(DISTINCT cisuctenky), COUNT(*), IFNULL(SUM(cenar), 0)
      INTO c_uctenek, c_radku, c_soucet
      FROM uctenky WHERE stredisko = v_stredisko AND datum >= v_den
       AND datum < v_den + INTERVAL 1 DAY AND cisuctenky <= v_do;
    SELECT COUNT(*) INTO c_udalosti FROM udalosti WHERE stredisko = v_stredisko
       AND cas >= v_den AND cas < v_den + INTERVAL 1 DAY AND id <= v_udalost_do;
    SELECT COUNT(*) INTO c_uzaverek FROM uzaverky WHERE stredisko = v_stredisko
       AND cas >= v_den AND cas < v_den + INTERVAL 1 DAY AND id <= v_uzaverka_do;
    SELECT COUNT(*) INTO c_eet FROM eet_trzby WHERE stredisko = v_stredisko
       AND cisuctenky BETWEEN v_od AND v_do AND v_uctenek > 0;
    SET c_chybi = '';
    -- The receipts missing by number, where the branch's day has no gap of its own.
    IF c_uctenek < v_uctenek AND v_do - v_od + 1 = v_uctenek THEN
      -- The first twenty by their running numbers, then how many more.
      SELECT CONCAT(IFNULL(GROUP_CONCAT(n.seq MOD 100000 ORDER BY n.seq SEPARATOR ', ' LIMIT 20),
                           ''),
                    IF(COUNT(*) > 20, CONCAT(' a dalších ', COUNT(*) - 20), ''))
        INTO c_chybi
        FROM (SELECT v_od + seq AS seq FROM seq_0_to_99999 WHERE seq <= v_do - v_od) n
        WHERE NOT EXISTS (SELECT 1 FROM uctenky u WHERE u.stredisko = v_stredisko
                          AND u.cisuctenky = n.seq);
    END IF;
    SET c_rozdil = CONCAT_WS('; ',
      IF(c_uctenek <> v_uctenek, CONCAT('účtenek ', c_uctenek, ' z ', v_uctenek), NULL),
      IF(c_uctenek = v_uctenek AND (c_radku <> v_radku OR c_soucet <> v_soucet),
         CONCAT('řádků ', c_radku, ' z ', v_radku, ', součet ', c_soucet, ' z ', v_soucet), NULL),
      -- Events and closes are keyed in the order they began, not as they were
      -- committed: one committed after the branch's figures may be counted here
      -- early. Only fewer is a loss.
      IF(c_udalosti < v_udalosti, CONCAT('událostí ', c_udalosti, ' z ', v_udalosti), NULL),
      IF(c_uzaverek < v_uzaverek, CONCAT('uzávěrek ', c_uzaverek, ' z ', v_uzaverek), NULL),
      IF(c_eet <> v_eet, CONCAT('evidencí EET ', c_eet, ' z ', v_eet), NULL));
    INSERT INTO kontrola_pobocek (domena, stredisko, den, shoda, uctenek, soucet, udalosti,
                                  uzaverek, eet, chybi, rozdil, souhrn_zmenen, zkontrolovano)
      VALUES (v_domena, v_stredisko, v_den, IF(c_rozdil = '', 'A', 'N'), c_uctenek, c_soucet,
              c_udalosti, c_uzaverek, c_eet, c_chybi, c_rozdil, v_zmeneno, NOW(6))
    ON DUPLICATE KEY UPDATE
      -- A day that still differs is compared again every time: written only when
      -- the outcome changes.
      zkontrolovano = IF((shoda, uctenek, soucet, udalosti, uzaverek, eet, chybi, rozdil,
                          souhrn_zmenen) <=> (VALUES(shoda), VALUES(uctenek), VALUES(soucet),
                          VALUES(udalosti), VALUES(uzaverek), VALUES(eet), VALUES(chybi),
                          VALUES(rozdil), VALUES(souhrn_zmenen)), zkontrolovano,
                         VALUES(zkontrolovano)),
      shoda = VALUES(shoda), uctenek = VALUES(uctenek),
      soucet = VALUES(soucet), udalosti = VALUES(udalosti), uzaverek = VALUES(uzaverek),
      eet = VALUES(eet), chybi = VALUES(chybi), rozdil = VALUES(rozdil),
      souhrn_zmenen = VALUES(souhrn_zmenen);
  END LOOP;
  CLOSE zmenene;
END //

-- Each server runs the events of its place in the chain (retezec_server).
CREATE EVENT pobocka_souhrn_zapis ON SCHEDULE EVERY 30 SECOND DO
BEGIN
  IF EXISTS (SELECT 1 FROM retezec_server WHERE role = 'P') THEN
    -- The beat after the figures: it tells that they are being written.
    CALL pobocka_souhrn_dny(CURDATE() - INTERVAL 1 DAY, CURDATE());
    INSERT INTO pobocka_tep (domena, od, cas) VALUES (@@gtid_domain_id, NOW(6), NOW(6))
      ON DUPLICATE KEY UPDATE cas = VALUES(cas);
  END IF;
END //

-- At the centre, where branches are applied (as centrala_prijem_zapis): the
-- branches' clocks, as far as the centre has applied them, every five seconds;
-- the comparison every ten (it may be switched off alone).
CREATE EVENT centrala_tep_zapis ON SCHEDULE EVERY 5 SECOND DO
  INSERT INTO centrala_prijem (domena, seq, zmeneno, pobocka_cas)
    SELECT domena, 0, NOW(6), cas FROM pobocka_tep
    WHERE EXISTS (SELECT 1 FROM retezec_server WHERE role = 'C')
      AND (SELECT variable_value FROM information_schema.GLOBAL_STATUS
           WHERE variable_name = 'SLAVES_RUNNING') > 0
  ON DUPLICATE KEY UPDATE pobocka_cas = VALUES(pobocka_cas) //

CREATE EVENT centrala_kontrola_zapis ON SCHEDULE EVERY 10 SECOND DO
BEGIN
  IF EXISTS (SELECT 1 FROM retezec_server WHERE role = 'C') AND
     (SELECT variable_value FROM information_schema.GLOBAL_STATUS
      WHERE variable_name = 'SLAVES_RUNNING') > 0 THEN
    CALL centrala_kontrola();
  END IF;
END //
DELIMITER ;

-- The schema version the centre's database was last brought to (a checksum
-- written by scripts/upgrade-db.sh there, into the binlog on purpose): it comes
-- down, and a branch's upgrade waits for it, so that the centre has every column
-- before a branch's tills write it (docs/technik.md, 13).
CREATE TABLE IF NOT EXISTS retezec_verze (
  domena INT UNSIGNED NOT NULL,
  verze VARCHAR(64) NOT NULL DEFAULT '',
  zmeneno DATETIME(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6),
  PRIMARY KEY (domena)
) ENGINE=InnoDB;
