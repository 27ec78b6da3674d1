-- A branch's server of a chain only (scripts/chain-setup.sh prepare branch; the
-- centre's prepare drops these). A branch's stock and its wrong PINs are the
-- branch's to write (db/chain-tables.txt), but a row the centre saves whole (an
-- UPDATE setting every field of a form, `stav = stav` among them) carries the
-- centre's older values of them in its row image. Applied at the branch
-- (slave_run_triggers_for_rbr), such a row keeps the branch's values: an applied
-- row runs in the domain of the server that wrote it, the branch's own statements
-- in the branch's. A new product's first stock comes down with its insert; a new
-- PIN set at the centre resets the wrong PINs on purpose, and the reset comes down
-- with it. No trigger may be on these tables at the centre: a replica runs none
-- for a row whose table had triggers where it was written.
DELIMITER //
CREATE OR REPLACE TRIGGER seznam_stav_pobocky BEFORE UPDATE ON seznam FOR EACH ROW
BEGIN
  -- Only the stock of the branches that sell here: another branch's comes best
  -- from the centre.
  IF @@session.gtid_domain_id <> @@global.gtid_domain_id
     AND EXISTS (SELECT 1 FROM retezec_server WHERE stredisko = OLD.stredisko) THEN
    SET NEW.stav = OLD.stav;
  END IF;
END //

CREATE OR REPLACE TRIGGER obsluha_pokusy_pobocky BEFORE UPDATE ON obsluha FOR EACH ROW
BEGIN
  IF @@session.gtid_domain_id <> @@global.gtid_domain_id AND NEW.pin <=> OLD.pin THEN
    SET NEW.spatne_pokusy = OLD.spatne_pokusy, NEW.zamceno_do = OLD.zamceno_do;
  END IF;
END //
DELIMITER ;
